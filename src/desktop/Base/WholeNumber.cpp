/*
 * Reads numbers from edit text, either leniently through strtoll or strictly through from_chars.
 */
#include "desktop/Base/WholeNumber.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>

namespace tsm::desktop {

long long LeadingNumber(std::string_view text) {
    const std::string terminated(text);  // strtoll needs the terminator a view lacks
    return std::strtoll(terminated.c_str(), nullptr, 10);
}

int LeadingInt(std::string_view text) {
    // Clamped while still long long: "3000000000" becomes 2147483647 instead of wrapping when
    // narrowed.
    return static_cast<int>(std::clamp<long long>(LeadingNumber(text), INT_MIN, INT_MAX));
}

std::optional<int> ParseWholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping early means trailing characters: "12a" ends at the "a" and is refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace tsm::desktop
