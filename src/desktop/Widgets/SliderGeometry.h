#pragma once
// Where a position of a bitmap slider lies in pixels and back: the thumb centre
// travels between the left margin plus half a thumb and the right end less the
// right margin and half a thumb. A range without length, or no travel left,
// counts as the minimum at the start of the travel (never a division by zero).

class CSliderGeometry {
public:
    int width = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    int thumbWidth = 0;
    int minimum = 0;
    int maximum = 100;

    int PixelOf(int position) const;
    int PositionAt(int x) const;
    // The mouse x a drag may reach.
    int ClampPixel(int x) const;

private:
    int Travel() const { return width - leftMargin - rightMargin - thumbWidth; }
};
