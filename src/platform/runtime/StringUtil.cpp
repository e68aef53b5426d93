/*
 * Text helpers over byte strings: formatting, case handling, searching, editing and UTF-8. Case is
 * handled for ASCII letters only, so bytes from 0x80 up compare as they are and multi-byte
 * characters are never altered. The UTF-8 functions step through the text with NextUtf8, directly
 * or through one another, and so agree on what counts as one character. Its length is at least 1
 * and never reaches past the end of the text, which is why their loops end on malformed input too.
 */
#include "platform/runtime/StringUtil.h"

#include <cstdio>

namespace tsm::str {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct Utf8Unit {
    bool valid;
    size_t length;  // bytes of the character, or of the maximal invalid subpart
};

// One character at `pos` by the well-formed byte sequences of Unicode (table 3-7):
// no overlong forms, no surrogates, nothing above U+10FFFF.
Utf8Unit NextUtf8(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(pos);
    if (first < 0x80) return {true, 1};
    size_t length;
    // Only the second byte has a range that depends on the first. E0 needs A0 or more, or the form
    // would be overlong; ED stops at 9F, before the surrogates; F0 needs 90 or more; F4 stops at
    // 8F, which is U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or anything above F4 cannot start a character and
        // counts as one bad byte.
        return {false, 1};
    }
    for (size_t i = 1; i < length; ++i) {
        if (pos + i >= text.size()) return {false, i};
        const unsigned char next = byte(pos + i);
        const bool inRange = (i == 1) ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        // The offending byte is left for the next call, as it may start a character: E2 82 41
        // gives a bad unit of length 2, then a valid "A".
        if (!inRange) return {false, i};
    }
    return {true, length};
}

}  // namespace

std::string FormatV(const char* format, va_list args) {
    char stack[512];
    va_list copy;
    // The first pass uses up the copy, which leaves `args` unread for the second pass when the
    // text is too long for the stack buffer.
    va_copy(copy, args);
    const int needed = std::vsnprintf(stack, sizeof stack, format, copy);
    va_end(copy);
    if (needed < 0) return std::string();
    // `needed` leaves out the terminator: 511 characters still fit in the 512 bytes, 512 do not.
    if (static_cast<size_t>(needed) < sizeof stack) return std::string(stack, static_cast<size_t>(needed));
    std::string result(static_cast<size_t>(needed), '\0');
    // The extra byte is the string's own terminator, which vsnprintf overwrites with another zero.
    std::vsnprintf(result.data(), result.size() + 1, format, args);
    return result;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = FormatV(format, args);
    va_end(args);
    return result;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        // Compared as unsigned, so bytes of multi-byte characters sort after ASCII whether or not
        // char is signed. Folding is to lower case, which puts "_" (0x5F) before "A", compared as
        // 0x61.
        const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With the common part equal, the shorter text sorts first.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string ToLowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = FoldAscii(c);
    return result;
}

std::string ToUpperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

int Replace(std::string& text, std::string_view from, std::string_view to) {
    // An empty `from` would be found at each position without moving forward.
    if (from.empty()) return 0;
    size_t pos = text.find(from);
    if (pos == std::string::npos) return 0;
    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    int count = 0;
    // The search goes on behind the match in the original text, so matches don't overlap and
    // inserted text is not searched: "aaa" with "aa" to "b" becomes "ba", count 1. `text` stays
    // untouched until the swap, so `from` and `to` may be views into it.
    for (; pos != std::string::npos; pos = text.find(from, pos + from.size())) {
        result.append(text, copied, pos - copied);
        result.append(to);
        copied = pos + from.size();
        ++count;
    }
    result.append(text, copied, std::string::npos);
    text.swap(result);
    return count;
}

int Remove(std::string& text, char character) {
    const size_t before = text.size();
    std::erase(text, character);
    return static_cast<int>(before - text.size());
}

std::string& TrimLeft(std::string& text, std::string_view characters) {
    const size_t begin = text.find_first_not_of(characters);
    // When all characters are to be trimmed nothing is found, and the whole text is erased.
    text.erase(0, begin == std::string::npos ? text.size() : begin);
    return text;
}

std::string& TrimRight(std::string& text, std::string_view characters) {
    const size_t last = text.find_last_not_of(characters);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string& Trim(std::string& text, std::string_view characters) {
    // The right end goes first, so the erase at the front has less text to move.
    return TrimLeft(TrimRight(text, characters), characters);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // The size test comes first; without it the subtraction would wrap for a suffix longer than
    // the text.
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

size_t FindNoCase(std::string_view text, std::string_view what, size_t start) {
    // Testing `start` first keeps the subtraction from wrapping. An empty `what` is found at
    // `start`, even at the very end of the text.
    if (start > text.size() || what.size() > text.size() - start) return std::string::npos;
    for (size_t pos = start; pos + what.size() <= text.size(); ++pos) {
        if (EqualsNoCase(text.substr(pos, what.size()), what)) return pos;
    }
    return std::string::npos;
}

std::vector<std::string> Split(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string> fields;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find(separator, begin);
        // After a trailing separator `begin` equals the text size, which substr accepts. So "a,"
        // gives "a" and an empty field, and an empty text gives one empty field; both empties are
        // dropped unless keepEmpty is set.
        const std::string_view field = text.substr(begin, end == std::string_view::npos ? end : end - begin);
        if (keepEmpty || !field.empty()) fields.emplace_back(field);
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    return fields;
}

size_t Utf8CharCount(std::string_view text) {
    size_t count = 0;
    // A malformed sequence counts as one character, just as Utf8Sanitize turns it into one U+FFFD.
    for (size_t pos = 0; pos < text.size(); pos += NextUtf8(text, pos).length) ++count;
    return count;
}

size_t Utf8ByteOffset(std::string_view text, size_t charIndex) {
    size_t pos = 0;
    // An index past the last character gives the size of the text.
    for (size_t index = 0; index < charIndex && pos < text.size(); ++index) pos += NextUtf8(text, pos).length;
    return pos;
}

std::string Utf8Shorten(std::string_view text, size_t maxChars) {
    if (maxChars == 0) return {};
    const size_t keep = Utf8ByteOffset(text, maxChars);
    if (keep >= text.size()) return std::string(text);
    // One character is given up for the ellipsis, so the result has exactly maxChars: "abcdef" cut
    // to 4 is "abc" plus the ellipsis, and cut to 1 is the ellipsis alone.
    std::string result(text.substr(0, Utf8ByteOffset(text, maxChars - 1)));
    result += "\xE2\x80\xA6";
    return result;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        const Utf8Unit unit = NextUtf8(text, pos);
        if (!unit.valid) return false;
        pos += unit.length;
    }
    return true;
}

std::string Utf8Sanitize(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    std::string result;
    // Only a starting size: a lone bad byte grows to three, and append enlarges the string when
    // needed.
    result.reserve(text.size() + 8);
    for (size_t pos = 0; pos < text.size();) {
        const Utf8Unit unit = NextUtf8(text, pos);
        if (unit.valid) {
            result.append(text, pos, unit.length);
        } else {
            result.append("\xEF\xBF\xBD");
        }
        pos += unit.length;
    }
    return result;
}

}  // namespace tsm::str
