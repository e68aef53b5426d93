#include "desktop/Widgets/BitmapSlider.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace {

QPixmap Masked(const QPixmap& picture, bool transparent) {
    if (!transparent || picture.isNull()) return picture;
    QPixmap masked = picture;
    const QColor key = picture.toImage().pixelColor(0, 0);
    masked.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
    return masked;
}

}  // namespace

CBitmapSlider::CBitmapSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt double-buffers painting already: no off-screen copy of our own.
}

void CBitmapSlider::SetBitmapChannel(const QPixmap& channel, const QPixmap& active, bool transparent) {
    m_Channel = Masked(channel, transparent);
    m_ActiveChannel = channel.isNull() ? QPixmap() : Masked(active, transparent);
    if (!m_Channel.isNull()) setFixedSize(m_Channel.size());
    update();
}

void CBitmapSlider::SetThumbBitmap(const QPixmap& thumb, const QPixmap& active, bool transparent) {
    m_Thumb = Masked(thumb, transparent);
    m_ActiveThumb = thumb.isNull() ? QPixmap() : Masked(active, transparent);
    update();
}

void CBitmapSlider::SetRange(int minimum, int maximum) {
    m_Minimum = minimum;
    m_Maximum = maximum;
    update();
}

void CBitmapSlider::SetPos(int position) {
    m_Position = std::max(std::min(position, m_Maximum), m_Minimum);
    update();
}

int CBitmapSlider::SetPageSize(int step) { return std::exchange(m_PageSize, step); }

void CBitmapSlider::SetMargins(int left, int top, int right, int bottom) {
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
    update();
}

void CBitmapSlider::EnableSlider(bool enable) {
    m_Enabled = enable;
    if (!enable && m_Dragging) {
        m_Dragging = false;
        releaseMouse();
    }
    update();
}

CSliderGeometry CBitmapSlider::Geometry() const {
    CSliderGeometry geometry;
    geometry.width = m_Channel.isNull() ? width() : m_Channel.width();
    geometry.leftMargin = m_Left;
    geometry.rightMargin = m_Right;
    geometry.thumbWidth = m_Thumb.isNull() ? 0 : m_Thumb.width();
    geometry.minimum = m_Minimum;
    geometry.maximum = m_Maximum;
    return geometry;
}

void CBitmapSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int x = Geometry().PixelOf(m_Position);
    if (m_ActiveChannel.isNull() || !m_Enabled) {
        painter.drawPixmap(0, 0, m_Channel);
    } else {
        painter.drawPixmap(x, 0, m_Channel, x, 0, m_Channel.width() - x, m_Channel.height());
        painter.drawPixmap(0, 0, m_ActiveChannel, 0, 0, x, m_ActiveChannel.height());
    }
    if (!m_Thumb.isNull() && m_Enabled) {
        const QPixmap& thumb = m_Dragging && !m_ActiveThumb.isNull() ? m_ActiveThumb : m_Thumb;
        painter.drawPixmap(x - m_Thumb.width() / 2, m_Top, thumb);
    }
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (!m_Enabled || event->button() != Qt::LeftButton) return;
    grabMouse();
    setFocus();
    m_Dragging = true;
    const int mouseX = static_cast<int>(event->position().x());
    const int fromThumb = mouseX - Geometry().PixelOf(m_Position);
    m_DragOffset = std::abs(fromThumb) <= Geometry().thumbWidth / 2 ? fromThumb : 0;
    DragTo(mouseX);
    update();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_Enabled && m_Dragging) DragTo(static_cast<int>(event->position().x()));
}

void CBitmapSlider::DragTo(int mouseX) {
    const CSliderGeometry geometry = Geometry();
    const int x = geometry.ClampPixel(mouseX - m_DragOffset);
    if (x == geometry.PixelOf(m_Position)) return;
    SetPos(geometry.PositionAt(x));
    emit Notify(kDragging, m_Position);
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_Enabled || !m_Dragging || event->button() != Qt::LeftButton) return;
    releaseMouse();
    m_Dragging = false;
    update();
    emit Notify(kChanged, m_Position);
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
    if (!m_Enabled) return;
    int position = m_Position;
    switch (event->key()) {
        case Qt::Key_PageUp: position -= m_PageSize; break;
        case Qt::Key_PageDown: position += m_PageSize; break;
        case Qt::Key_End: position = m_Maximum; break;
        case Qt::Key_Home: position = m_Minimum; break;
        case Qt::Key_Right:
        case Qt::Key_Down: ++position; break;
        case Qt::Key_Left:
        case Qt::Key_Up: --position; break;
        default: QWidget::keyPressEvent(event); return;
    }
    SetPos(position);
    emit Notify(kChanged, m_Position);
}
