#include "desktop/Properties/RatingStars.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "desktop/Widgets/BitmapSlider.h"

namespace tsm::properties {

namespace {
constexpr int kStar = 14;
constexpr int kMargin = 5;
constexpr int kStars = 10;
// The slider runs from 0 (no ranking stored) through 1 (no ranking) to 11 (ten):
// the strip keeps one empty slot before the stars, so that a position's gold part
// covers exactly position - 1 stars.
constexpr int kSlots = kStars + 1;
}  // namespace

QPixmap RatingStars(bool gold) {
    QPixmap strip(kMargin * 2 + kStar * kSlots, kStar);
    // Magenta never shows: the slider takes the first pixel's colour as transparent.
    strip.fill(QColor(255, 0, 255));
    QPainter painter(&strip);
    // No antialiasing: a blended edge pixel would not match the transparent colour.
    painter.setPen(gold ? QColor(0xB0, 0x80, 0x00) : QColor(0x90, 0x90, 0x90));
    painter.setBrush(gold ? QColor(0xFF, 0xC8, 0x20) : QColor(0xD8, 0xD8, 0xD8));
    for (int i = 0; i < kStars; ++i) {
        QPainterPath star;
        const QPointF centre(kMargin + kStar * (i + 1) + kStar / 2.0, kStar / 2.0 + 0.5);
        for (int point = 0; point < 10; ++point) {
            const double radius = point % 2 == 0 ? kStar / 2.0 - 0.5 : kStar / 4.5;
            const double angle = -M_PI / 2 + point * M_PI / 5;
            const QPointF at(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
            if (point == 0)
                star.moveTo(at);
            else
                star.lineTo(at);
        }
        star.closeSubpath();
        painter.drawPath(star);
    }
    painter.end();
    // The first pixel must hold the background exactly.
    QImage image = strip.toImage();
    image.setPixelColor(0, 0, QColor(255, 0, 255));
    return QPixmap::fromImage(image);
}

CBitmapSlider* MakeRatingSlider(QWidget* parent) {
    auto* slider = new CBitmapSlider(parent);
    slider->SetBitmapChannel(RatingStars(false), RatingStars(true), true);
    slider->SetRange(0, 11, false);
    slider->SetMargins(5, 0, 5, 0);
    slider->SetPageSize(14);
    slider->DrawFocusRect(false, false);
    return slider;
}

}  // namespace tsm::properties
