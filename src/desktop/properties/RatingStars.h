#pragma once
// The ranking slider's pictures: ten stars in a row, grey for the channel and gold
// for the part up to the position, on a background colour the slider makes
// transparent (the colour of the picture's first pixel).
#include <QPixmap>

namespace tsm::properties {
QPixmap RatingStars(bool gold);
}
