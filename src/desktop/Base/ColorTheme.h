#pragma once
// The ten colour themes of the options (0 "Default" .. 9) as palettes on the
// Fusion style; any index outside 0-9 is the default theme.

#include <QPalette>

class CColorTheme {
public:
    static constexpr int kCount = 10;
    static int Normalize(int index);
    static QPalette Palette(int index);
    // Sets the Fusion style with the theme's palette on the application.
    static void Apply(int index);
};
