#include "platform/runtime/BlankRuns.h"

#include <utility>

#include "platform/runtime/StringUtil.h"

namespace tsm::str {

namespace {

// One character of valid UTF-8 at `pos`: its code point and its length.
std::pair<char32_t, size_t> Decode(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char first = byte(0);
    const size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    char32_t value = length == 1 ? first : first & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
    return {value, length};
}

// Invisible, but part of how the character before is written (joined, or drawn as
// an emoji): one of them after a visible character stays.
bool IsJoiner(char32_t c) { return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F); }

// Characters that draw nothing or only space: the separators (Zs, Zl, Zp), the
// controls (Cc), the format characters (Cf), variation selectors, and the fillers
// and blank patterns that fonts draw empty.
bool IsBlankOrInvisible(char32_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},  {0x1680, 0x1680},
        {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x2000, 0x200F},   {0x2028, 0x202F},  {0x205F, 0x206F},
        {0x2800, 0x2800}, {0x3000, 0x3000}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},  {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
    for (const auto& [first, last] : kRanges)
        if (c >= first && c <= last) return true;
    return false;
}

}  // namespace

std::string CollapseBlankRuns(std::string_view raw) {
    const std::string text = Utf8Sanitize(raw);
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const auto [c, length] = Decode(text, pos);
        if (!IsBlankOrInvisible(c)) {
            result.append(text, pos, length);
            pos += length;
            continue;
        }
        const size_t start = pos;
        bool onlyJoiner = IsJoiner(c);
        pos += length;
        while (pos < text.size()) {
            const auto [next, nextLength] = Decode(text, pos);
            if (!IsBlankOrInvisible(next)) break;
            onlyJoiner = false;
            pos += nextLength;
        }
        if (result.empty()) continue;  // nothing at the start
        if (onlyJoiner)
            result.append(text, start, pos - start);
        else if (pos < text.size())  // nor at the end
            result += ' ';
    }
    return result;
}

}  // namespace tsm::str
