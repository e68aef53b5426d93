/*
 * Converts linearly between slider positions and pixels, cutting fractions off in both directions.
 */
#include "desktop/Widgets/SliderGeometry.h"

#include <algorithm>

int CSliderGeometry::PixelOf(int position) const {
    const int start = leftMargin + thumbWidth / 2;
    if (maximum <= minimum || Travel() <= 0) return start;
    const double fraction = static_cast<double>(position - minimum) / (maximum - minimum);
    // With width 120, margins of 5, a thumb of 10 and the range 0 to 100, the travel is 100 from
    // pixel 10, so position 50 lies at pixel 60.
    return static_cast<int>(Travel() * fraction) + start;
}

int CSliderGeometry::PositionAt(int x) const {
    if (maximum <= minimum || Travel() <= 0) return minimum;
    const double fraction = static_cast<double>(x - leftMargin - thumbWidth / 2) / Travel();
    return static_cast<int>(minimum + fraction * (maximum - minimum));
}

int CSliderGeometry::ClampPixel(int x) const {
    const int low = leftMargin + thumbWidth / 2;
    // std::clamp requires low not to exceed high, which a very narrow control would otherwise
    // break.
    const int high = std::max(low, width - rightMargin - thumbWidth / 2);
    return std::clamp(x, low, high);
}
