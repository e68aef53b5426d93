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

    // Transparent: the pixels of the transparent colour show what lies below; without
    // a colour it is the picture's own colour at `pixel`. The control takes the
    // channel's size. A null channel removes both.
    void SetBitmapChannel(const QPixmap& channel, const QPixmap& active, bool transparent,
                          const QColor& colour = QColor(), QPoint pixel = QPoint(0, 0));
    void SetThumbBitmap(const QPixmap& thumb, const QPixmap& active, bool transparent, const QColor& colour = QColor(),
                        QPoint pixel = QPoint(0, 0));
    // The same from picture files or resources ("" for none): false when one cannot
    // be loaded, and then the pictures of that call are dropped again.
    bool SetBitmapChannel(const QString& channel, const QString& active, bool transparent,
                          const QColor& colour = QColor(), QPoint pixel = QPoint(0, 0));
    bool SetThumbBitmap(const QString& thumb, const QString& active, bool transparent, const QColor& colour = QColor(),
                        QPoint pixel = QPoint(0, 0));
    // The minimum is set without a redraw, the maximum redraws when asked.
    void SetRange(int minimum, int maximum, bool redraw = true);
    void SetRangeMin(int minimum, bool redraw = true);
    void SetRangeMax(int maximum, bool redraw = true);
    void SetPos(int position);
    int GetPos() const { return m_Position; }
    int SetPageSize(int step);
    void SetMargins(int left, int top, int right, int bottom);
    void SetMarginLeft(int pixels);
    void SetMarginRight(int pixels);
    void SetMarginTop(int pixels);
    void SetMarginBottom(int pixels);
    // Whether a focus rectangle is drawn while the slider has the focus (it is by default).
    void DrawFocusRect(bool show, bool redraw = true);
    void EnableSlider(bool enable);

signals:
    void Notify(int code, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    using PictureSetter = void (CBitmapSlider::*)(const QPixmap&, const QPixmap&, bool, const QColor&, QPoint);
    bool LoadPictures(PictureSetter set, const QString& plain, const QString& active, bool transparent,
                      const QColor& colour, QPoint pixel);
    CSliderGeometry Geometry() const;
    void DragTo(int mouseX);

    QPixmap m_Channel, m_ActiveChannel, m_Thumb, m_ActiveThumb;
    int m_Minimum = 0, m_Maximum = 100, m_Position = 0, m_PageSize = 20;
    int m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    int m_DragOffset = 0;
    bool m_Dragging = false;
    bool m_Enabled = true;
    bool m_Focused = false;
    bool m_DrawFocusRect = true;
};
