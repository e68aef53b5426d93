/*
 * Paints a horizontal slider from pictures and turns mouse and key input into positions. Geometry
 * gathers the current sizes, margins and range, and both painting and dragging convert between
 * pixels and positions through it, so they agree on where the thumb is. User input goes through
 * SetPos, which keeps the range, and is then reported by Notify: kDragging during a drag, kChanged
 * on release or after a key. Setters called by the program emit nothing.
 */
#include "desktop/Widgets/BitmapSlider.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstdlib>

namespace {

QPixmap Masked(const QPixmap& picture, bool transparent, const QColor& colour, QPoint pixel) {
    if (!transparent || picture.isNull()) return picture;
    const QImage image = picture.toImage();
    // A point outside the picture names no colour: nothing is transparent.
    if (!colour.isValid() && !image.rect().contains(pixel)) return picture;
    // A valid colour takes precedence; otherwise the pixel at the given point names the colour to
    // hide.
    const QColor key = colour.isValid() ? colour : image.pixelColor(pixel);
    QPixmap masked = picture;
    // MaskInColor makes the pixels of the key colour transparent. The mask is set on a copy, so
    // the caller's picture stays whole.
    masked.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
    return masked;
}

// Loads a picture by name; "" is none and loads.
bool Load(const QString& name, QPixmap& picture) {
    picture = QPixmap();
    return name.isEmpty() || picture.load(name);
}

}  // namespace

CBitmapSlider::CBitmapSlider(QWidget* parent) : QWidget(parent) {
    // StrongFocus accepts focus by Tab and by click; without focus the key handling would get no
    // events.
    setFocusPolicy(Qt::StrongFocus);
    // Qt double-buffers painting already: no off-screen copy of our own.
}

void CBitmapSlider::SetBitmapChannel(const QPixmap& channel, const QPixmap& active, bool transparent,
                                     const QColor& colour, QPoint pixel) {
    m_Channel = Masked(channel, transparent, colour, pixel);
    // An active picture without a plain one is dropped. When the colour comes from a pixel, it is
    // read from each picture separately, so the two may hide different colours.
    m_ActiveChannel = channel.isNull() ? QPixmap() : Masked(active, transparent, colour, pixel);
    // The control takes the channel's size. Clearing the channel leaves the last size in force.
    if (!m_Channel.isNull()) setFixedSize(m_Channel.size());
    update();
}

void CBitmapSlider::SetThumbBitmap(const QPixmap& thumb, const QPixmap& active, bool transparent, const QColor& colour,
                                   QPoint pixel) {
    m_Thumb = Masked(thumb, transparent, colour, pixel);
    m_ActiveThumb = thumb.isNull() ? QPixmap() : Masked(active, transparent, colour, pixel);
    update();
}

bool CBitmapSlider::SetBitmapChannel(const QString& channel, const QString& active, bool transparent,
                                     const QColor& colour, QPoint pixel) {
    // The PictureSetter parameter type selects the overload that takes pixmaps, so this does not
    // call itself.
    return LoadPictures(&CBitmapSlider::SetBitmapChannel, channel, active, transparent, colour, pixel);
}

bool CBitmapSlider::SetThumbBitmap(const QString& thumb, const QString& active, bool transparent, const QColor& colour,
                                   QPoint pixel) {
    return LoadPictures(&CBitmapSlider::SetThumbBitmap, thumb, active, transparent, colour, pixel);
}

bool CBitmapSlider::LoadPictures(PictureSetter set, const QString& plain, const QString& active, bool transparent,
                                 const QColor& colour, QPoint pixel) {
    QPixmap plainPicture, activePicture;
    // Both pictures must load. If either fails, both are cleared, so a plain picture never stays
    // with the wrong active one.
    const bool loaded = Load(plain, plainPicture) && Load(active, activePicture);
    if (loaded)
        (this->*set)(plainPicture, activePicture, transparent, colour, pixel);
    else
        (this->*set)(QPixmap(), QPixmap(), false, QColor(), QPoint());
    return loaded;
}

void CBitmapSlider::SetRange(int minimum, int maximum, bool redraw) {
    // The first call skips its repaint so that at most one is requested. The position itself is
    // not touched here.
    SetRangeMin(minimum, false);
    SetRangeMax(maximum, redraw);
}

void CBitmapSlider::SetRangeMin(int minimum, bool redraw) {
    m_Minimum = minimum;
    if (redraw) update();
}

void CBitmapSlider::SetRangeMax(int maximum, bool redraw) {
    m_Maximum = maximum;
    if (redraw) update();
}

void CBitmapSlider::SetPos(int position) {
    // With a range of 0 to 100, 130 becomes 100 and -5 becomes 0. The minimum is applied last, so
    // it wins if the range is reversed.
    m_Position = std::max(std::min(position, m_Maximum), m_Minimum);
    update();
}

// Returns the step that was in force before.
int CBitmapSlider::SetPageSize(int step) { return std::exchange(m_PageSize, step); }

void CBitmapSlider::SetMargins(int left, int top, int right, int bottom) {
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
    update();
}

void CBitmapSlider::SetMarginLeft(int pixels) { SetMargins(pixels, m_Top, m_Right, m_Bottom); }
void CBitmapSlider::SetMarginRight(int pixels) { SetMargins(m_Left, m_Top, pixels, m_Bottom); }
void CBitmapSlider::SetMarginTop(int pixels) { SetMargins(m_Left, pixels, m_Right, m_Bottom); }
void CBitmapSlider::SetMarginBottom(int pixels) { SetMargins(m_Left, m_Top, m_Right, pixels); }

void CBitmapSlider::DrawFocusRect(bool show, bool redraw) {
    m_DrawFocusRect = show;
    if (redraw) update();
}

void CBitmapSlider::EnableSlider(bool enable) {
    m_Enabled = enable;
    // Disabling in mid-drag must give the mouse back here: mouseReleaseEvent ignores a disabled
    // slider, so the grab would otherwise remain. This drag ends without a kChanged.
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
    // Without a thumb the width is 0, and only a press exactly on the position's pixel counts as a
    // hit.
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
        // Source and target offsets are equal, so the two pictures line up at the seam. In a
        // channel 200 wide with x = 50, the active picture covers 0 to 49 and the plain one 50 to
        // 199.
        painter.drawPixmap(x, 0, m_Channel, x, 0, m_Channel.width() - x, m_Channel.height());
        painter.drawPixmap(0, 0, m_ActiveChannel, 0, 0, x, m_ActiveChannel.height());
    }
    if (!m_Thumb.isNull() && m_Enabled) {
        const QPixmap& thumb = m_Dragging && !m_ActiveThumb.isNull() ? m_ActiveThumb : m_Thumb;
        // The offset uses the plain thumb's width for both pictures, so the left edge stays put
        // when the active one replaces it.
        painter.drawPixmap(x - m_Thumb.width() / 2, m_Top, thumb);
    }
    if (m_DrawFocusRect && m_Focused && m_Enabled) {
        // A dotted line around the whole control; the style's own focus frame shows
        // only after a key moved the focus, a click would leave it unseen.
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height; shrinking
        // it keeps the right and bottom lines visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CBitmapSlider::focusInEvent(QFocusEvent* event) {
    m_Focused = true;
    update();
    QWidget::focusInEvent(event);
}

void CBitmapSlider::focusOutEvent(QFocusEvent* event) {
    m_Focused = false;
    update();
    QWidget::focusOutEvent(event);
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (!m_Enabled || event->button() != Qt::LeftButton) return;
    // The grab keeps move and release events coming when the pointer leaves the control.
    grabMouse();
    setFocus();
    m_Dragging = true;
    const int mouseX = static_cast<int>(event->position().x());
    const int fromThumb = mouseX - Geometry().PixelOf(m_Position);
    // Keeps the thumb from jumping when it is gripped off centre. With a thumb 20 wide at pixel
    // 100, a press at 106 stores 6 and the thumb stays; a press at 130 is outside it, stores 0 and
    // brings the thumb to the pointer.
    m_DragOffset = std::abs(fromThumb) <= Geometry().thumbWidth / 2 ? fromThumb : 0;
    DragTo(mouseX);
    // DragTo may return without a repaint, but the thumb still has to change to its active
    // picture.
    update();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_Enabled && m_Dragging) DragTo(static_cast<int>(event->position().x()));
}

void CBitmapSlider::DragTo(int mouseX) {
    const CSliderGeometry geometry = Geometry();
    const int x = geometry.ClampPixel(mouseX - m_DragOffset);
    // Several positions can share one pixel. Stopping when the pixel is unchanged keeps the exact
    // position instead of replacing it with the one PositionAt gives, and spares listeners a
    // repeated signal.
    if (x == geometry.PixelOf(m_Position)) return;
    SetPos(geometry.PositionAt(x));
    emit Notify(kDragging, m_Position);
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_Enabled || !m_Dragging || event->button() != Qt::LeftButton) return;
    releaseMouse();
    // The drag is ended before the signal, so a handler finds the slider at rest. kChanged is sent
    // even if the thumb did not move.
    m_Dragging = false;
    update();
    emit Notify(kChanged, m_Position);
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
    if (!m_Enabled) return;
    // Steps may leave the range here, since SetPos corrects them: from 95 with a page of 10 and a
    // maximum of 100, Page Down gives 105 and ends at 100. kChanged follows even when the position
    // was already at the end.
    int position = m_Position;
    switch (event->key()) {
        case Qt::Key_PageUp:
            position -= m_PageSize;
            break;
        case Qt::Key_PageDown:
            position += m_PageSize;
            break;
        case Qt::Key_End:
            position = m_Maximum;
            break;
        case Qt::Key_Home:
            position = m_Minimum;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            ++position;
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            --position;
            break;
        default:
            // Keys the slider does not use go to the base class, and no signal is sent for them.
            QWidget::keyPressEvent(event);
            return;
    }
    SetPos(position);
    emit Notify(kChanged, m_Position);
}
