#pragma once
// The ranking slider's pictures: ten stars in a row, grey for the channel and gold
// for the part up to the position, on a background colour the slider makes
// transparent (the colour of the picture's first pixel).
#include <QPixmap>

class CBitmapSlider;
class QWidget;

namespace tsm::properties {
QPixmap RatingStars(bool gold);
// The ranking slider of the file pages: the stars, positions 0 (no ranking) to 11.
CBitmapSlider* MakeRatingSlider(QWidget* parent);
}  // namespace tsm::properties
