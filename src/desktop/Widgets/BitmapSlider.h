#pragma once
// A slider drawn from pictures: a channel, an optional active channel that shows
// the part up to the position, and an optional thumb; mouse and keys move it. It
// tells its owner through Notify: 10449 while dragging, 10450 when the button is
// released and after every handled key.

#include <QPixmap>
#include <QWidget>

#include "desktop/Widgets/SliderGeometry.h"

class CBitmapSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDragging = 10449;
    static constexpr int kChanged = 10450;

    explicit CBitmapSlider(QWidget* parent = nullptr);

    // Transparent: the colour of the picture's pixel (0, 0) shows what lies below.
    // The control takes the channel's size. A null channel removes both.
    void SetBitmapChannel(const QPixmap& channel, const QPixmap& active, bool transparent);
    void SetThumbBitmap(const QPixmap& thumb, const QPixmap& active, bool transparent);
    void SetRange(int minimum, int maximum);
    void SetPos(int position);
    int GetPos() const { return m_Position; }
    int SetPageSize(int step);
    void SetMargins(int left, int top, int right, int bottom);
    void EnableSlider(bool enable);

signals:
    void Notify(int code, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CSliderGeometry Geometry() const;
    void DragTo(int mouseX);

    QPixmap m_Channel, m_ActiveChannel, m_Thumb, m_ActiveThumb;
    int m_Minimum = 0, m_Maximum = 100, m_Position = 0, m_PageSize = 20;
    int m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    int m_DragOffset = 0;
    bool m_Dragging = false;
    bool m_Enabled = true;
};
