/*
 * Draws a red wave under the text of a line edit while the text fails its pattern. The check runs
 * on each paint, so a change of text or pattern only has to request a repaint.
 */
#include "desktop/Dialogs/PatternEdit.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>

#include "desktop/Dialogs/PatternRule.h"

CPatternEdit::CPatternEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { update(); });
}

void CPatternEdit::SetPattern(const std::string& pattern) {
    m_Pattern = pattern;
    update();
}

bool CPatternEdit::IsTextValid() const {
    // Without a pattern every text is valid.
    return m_Pattern.empty() || tsm::dialogs::PatternAccepts(m_Pattern, text().toStdString());
}

void CPatternEdit::paintEvent(QPaintEvent* event) {
    // The base class paints first, so that the wave lies on top.
    QLineEdit::paintEvent(event);
    if (IsTextValid() || text().isEmpty()) return;
    // Under the text as it is drawn: from the content's left edge to the text's width.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int width = std::min(fontMetrics().horizontalAdvance(text()), area.width());
    const int baseline = area.center().y() + fontMetrics().ascent() / 2 + 2;
    QPainterPath wave;
    wave.moveTo(area.left() + 2, baseline);
    // Steps of 2 pixels alternate around the baseline: x = 0, 2, 4 give +1, -1, +1.
    for (int x = 0; x < width; x += 2) wave.lineTo(area.left() + 2 + x + 2, baseline + ((x / 2) % 2 ? -1 : 1));
    QPainter painter(this);
    painter.setPen(QPen(Qt::red, 1));
    painter.drawPath(wave);
}
