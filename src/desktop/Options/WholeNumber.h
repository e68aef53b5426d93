#pragma once
// The options pages' number fields: the whole text as a decimal number, else `invalid`.

#include <charconv>
#include <string>

namespace tsm::options {
inline int Number(const std::string& text, int invalid = -1) {
    int value = invalid;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : invalid;
}
}  // namespace tsm::options
