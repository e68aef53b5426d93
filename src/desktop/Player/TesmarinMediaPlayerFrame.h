#pragma once
// The content of the remote-player pane: the renderers above (120 px), the
// selected renderer's play queue below (250 px), split so the user can move
// the border.

#include <QWidget>

#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"

class CTesmarinMediaPlayerView;
class QSplitter;

class CTesmarinMediaPlayerFrame : public QWidget {
    Q_OBJECT
public:
    explicit CTesmarinMediaPlayerFrame(CTesmarinMediaPlayerDevicesView::Hooks hooks, QWidget* parent = nullptr);

    CTesmarinMediaPlayerDevicesView* Devices() const { return m_Devices; }
    CTesmarinMediaPlayerView* Queue() const { return m_Queue; }
    QSplitter* Splitter() const { return m_Splitter; }

private:
    QSplitter* m_Splitter;
    CTesmarinMediaPlayerDevicesView* m_Devices;
    CTesmarinMediaPlayerView* m_Queue;
};
