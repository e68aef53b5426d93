/*
 * Measures the entries anew at each opening, so entries added since the last one count towards the
 * width of the list.
 */
#include "desktop/Widgets/MyComboBox.h"

#include <QAbstractItemView>
#include <QStyle>
#include <algorithm>

int CMyComboBox::DropDownWidth() const {
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)) + metrics.averageCharWidth());
    return widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * view()->frameWidth();
}

void CMyComboBox::showPopup() {
    // The list never gets narrower than the box itself.
    view()->setMinimumWidth(std::max(DropDownWidth(), width()));
    // The minimum width has to be set before the base class sizes and shows the list.
    QComboBox::showPopup();
}
