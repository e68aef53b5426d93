/*
 * Paints the current colour as the button's icon and opens a colour dialog on a click. Both a
 * caller's value and a picked one pass through SetColor, so the swatch and m_Color agree;
 * ColorChosen is emitted only after a pick.
 */
#include "desktop/Widgets/ColorButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace {
// Red sits in the low byte: 0x0000FF gives pure red, 0xFF0000 pure blue.
QColor FromBgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
int ToBgr(const QColor& color) { return color.red() | (color.green() << 8) | (color.blue() << 16); }
}  // namespace

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, &CColorButton::Choose);
    SetColor(0);
}

void CColorButton::SetColor(int bgr) {
    m_Color = bgr & 0xFFFFFF;
    QPixmap swatch(40, 14);
    swatch.fill(FromBgr(m_Color));
    QPainter(&swatch).drawRect(0, 0, swatch.width() - 1, swatch.height() - 1);
    setIcon(swatch);
    setIconSize(swatch.size());
}

void CColorButton::Choose() {
    const QColor chosen = QColorDialog::getColor(FromBgr(m_Color), this);
    // A cancelled dialog returns an invalid colour; the old one then stays and no signal goes out.
    if (!chosen.isValid()) return;
    SetColor(ToBgr(chosen));
    emit ColorChosen(m_Color);
}
