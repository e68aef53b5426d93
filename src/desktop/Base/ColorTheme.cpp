#include "desktop/Base/ColorTheme.h"

#include <QApplication>
#include <QStyleFactory>

namespace {

struct Preset {
    QRgb window;
    QRgb highlight;
};

// Window and selection colours in the manner of the classic office and
// developer-tool looks the options name.
constexpr Preset kPresets[CColorTheme::kCount] = {
    {0xffdde4ee, 0xff3d6fb0},  // Default (silver)
    {0xffd4d0c8, 0xff0a246a},  // Office 2000
    {0xfff0f0f0, 0xff316ac5},  // Office XP
    {0xffc3daf9, 0xfffbbe5b},  // Office 2003
    {0xffbfdbff, 0xffffc060},  // Office 2007
    {0xffc0c0c0, 0xff000080},  // Visual Studio 6
    {0xffeeede5, 0xff316ac5},  // Visual Studio 2005
    {0xffe9ecee, 0xff3399ff},  // Visual Studio 2008
    {0xff9caac1, 0xffffe8a6},  // Visual Studio 2010
    {0xffece9d8, 0xff316ac5},  // Windows XP
};

}  // namespace

int CColorTheme::Normalize(int index) { return index >= 0 && index < kCount ? index : 0; }

QPalette CColorTheme::Palette(int index) {
    const Preset& preset = kPresets[Normalize(index)];
    QPalette palette(QColor::fromRgb(preset.window));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor::fromRgb(preset.highlight));
    const bool lightSelection = QColor::fromRgb(preset.highlight).lightness() > 150;
    palette.setColor(QPalette::HighlightedText, lightSelection ? Qt::black : Qt::white);
    return palette;
}

void CColorTheme::Apply(int index) {
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    QApplication::setPalette(Palette(index));
}
