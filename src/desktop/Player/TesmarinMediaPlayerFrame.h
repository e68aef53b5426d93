#pragma once
// The content of the remote-player pane: the renderers above (120 px), the
// selected renderer's play queue below (250 px), split so the user can move
// the border. It adds the pane's commands to the window's router.

#include <QWidget>

#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"

class CCommandRouter;
class CTesmarinMediaPlayerView;
class QSplitter;

class CTesmarinMediaPlayerFrame : public QWidget {
    Q_OBJECT
public:
    explicit CTesmarinMediaPlayerFrame(CTesmarinMediaPlayerDevicesView::Hooks hooks, QWidget* parent = nullptr);

    // The playback and play-queue commands of the menus, each once; their entries
    // are looked at again whenever the state their rules follow changes.
    void Register(CCommandRouter& router);

    CTesmarinMediaPlayerDevicesView* Devices() const { return m_Devices; }
    CTesmarinMediaPlayerView* Queue() const { return m_Queue; }
    QSplitter* Splitter() const { return m_Splitter; }

private:
    QSplitter* m_Splitter;
    CTesmarinMediaPlayerDevicesView* m_Devices;
    CTesmarinMediaPlayerView* m_Queue;
};
