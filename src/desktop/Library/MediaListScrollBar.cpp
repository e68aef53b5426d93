/*
 * Paints the bar in two passes: a kept picture of the groove, remade when its key changes, then
 * the style's slider and arrows over it.
 */
#include "desktop/Library/MediaListScrollBar.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace {
constexpr QStyle::SubControls kGroove =
    QStyle::SC_ScrollBarGroove | QStyle::SC_ScrollBarAddPage | QStyle::SC_ScrollBarSubPage;
}

void CMediaListScrollBar::paintEvent(QPaintEvent*) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("%1x%2@%3/%4/%5/%6")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(static_cast<int>(option.state))
                            .arg(static_cast<int>(option.activeSubControls))
                            .arg(palette().cacheKey());
    // The key differs after a resize, a move to another pixel ratio, a state change or a new
    // palette.
    if (key != m_GrooveKey) {
        // Sized in device pixels: 12x800 at ratio 1.5 gives 18x1200.
        m_Groove = QPixmap(size() * ratio);
        m_Groove.setDevicePixelRatio(ratio);
        m_Groove.fill(Qt::transparent);
        QPainter groove(&m_Groove);
        QStyleOptionSlider grooveOption = option;
        grooveOption.subControls = kGroove;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &grooveOption, &groove, this);
        m_GrooveKey = key;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_Groove);
    // Without this the style would fill the groove again on every paint.
    option.subControls &= ~kGroove;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}
