#pragma once
// The presenters hold their texts as UTF-8 std::string; the widgets take QString.

#include <QString>
#include <string>

namespace tsm::dialogs {
inline QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace tsm::dialogs
