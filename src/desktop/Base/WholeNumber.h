#pragma once
// Numbers typed into the dialogs' edits, read one of two ways: plainly, as C's
// strtoll reads them (text that starts with no number counts as 0), where a Part
// reads an edit "as a decimal number"; or checked, where a field refuses anything
// but a whole decimal number.

#include <optional>
#include <string_view>

namespace tsm::desktop {

// What the text starts with: blanks, an optional sign and digits; 0 when there
// are no digits; the largest or smallest value when it is longer than that.
long long LeadingNumber(std::string_view text);
// The same, kept within the range of int.
int LeadingInt(std::string_view text);

// The whole text as a decimal int (an optional '-', then digits, nothing else),
// nullopt for empty text, other characters or a number out of range.
std::optional<int> ParseWholeNumber(std::string_view text);
inline int WholeNumber(std::string_view text, int invalid = -1) { return ParseWholeNumber(text).value_or(invalid); }

}  // namespace tsm::desktop
