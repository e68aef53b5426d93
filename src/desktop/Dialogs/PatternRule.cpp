#include "desktop/Dialogs/PatternRule.h"

#include <QRegularExpression>

namespace tsm::dialogs {

bool PatternAccepts(const std::string& pattern, const std::string& text) {
    const QRegularExpression expression(QString::fromStdString(pattern));
    if (!expression.isValid()) return false;
    const QString subject = QString::fromStdString(text);
    // The first match only: a later match that would cover the text does not count.
    const QRegularExpressionMatch match = expression.match(subject);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == subject.size();
}

}  // namespace tsm::dialogs
