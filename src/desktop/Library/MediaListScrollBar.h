#pragma once
// The media list's scroll bar. Its groove runs the list's whole height, and the
// raster painter hands a fill that tall to worker threads and waits for them, on
// every paint of the bar (each wheel step): on a busy machine that wait costs more
// than the list's rows. The groove is drawn once per size and state into a picture;
// each paint draws that picture and the slider and arrows over it.

#include <QPixmap>
#include <QScrollBar>
#include <QString>

class CMediaListScrollBar : public QScrollBar {
public:
    explicit CMediaListScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr)
        : QScrollBar(orientation, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_Groove;
    QString m_GrooveKey;
};
