#pragma once
// The rule of the edits that carry a pattern: a text passes when the pattern's
// first match, case-sensitive, starts at the first character and covers the whole
// text. A pattern that does not compile lets nothing pass.
#include <string>

namespace tsm::dialogs {

bool PatternAccepts(const std::string& pattern, const std::string& text);

}  // namespace tsm::dialogs
