#pragma once
// Helpers for text held as UTF-8 std::string. Case folding touches ASCII letters
// only: the databases fold the same way (SQLite's lower()), so lookups agree.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::str {

// White space as the C locale knows it: blank, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

bool EqualsNoCase(std::string_view a, std::string_view b);
// Negative, 0 or positive, as strcmp after folding A-Z to a-z.
int CompareNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);

// Replaces every occurrence, scanning left to right without rescanning inserted
// text; returns how many were replaced. An empty `from` replaces nothing.
int Replace(std::string& text, std::string_view from, std::string_view to);
// Removes every occurrence of the character; returns how many were removed.
int Remove(std::string& text, char character);

// In place; `characters` is the set of bytes to strip.
std::string& Trim(std::string& text, std::string_view characters = kWhiteSpace);
std::string& TrimLeft(std::string& text, std::string_view characters = kWhiteSpace);
std::string& TrimRight(std::string& text, std::string_view characters = kWhiteSpace);

bool StartsWith(std::string_view text, std::string_view prefix);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// Byte position of the first match at or after `start`, std::string::npos when none.
size_t FindNoCase(std::string_view text, std::string_view what, size_t start = 0);

// The fields between separators. Empty fields are left out unless asked for, so
// a list written as ".avi;.mkv;" gives two entries.
std::vector<std::string> Split(std::string_view text, char separator, bool keepEmpty = false);

// Characters are code points; an ill-formed sequence counts as the number of
// U+FFFD that Utf8Sanitize puts in its place, so counts and offsets agree with it.
size_t Utf8CharCount(std::string_view text);
// Byte offset of the character with that index; text.size() when the index is at or past the end.
size_t Utf8ByteOffset(std::string_view text, size_t charIndex);
// Valid UTF-8, with every ill-formed sequence replaced by U+FFFD (one per maximal
// invalid subpart). For texts shown to people or peers that come from raw file names.
std::string Utf8Sanitize(std::string_view text);
bool IsValidUtf8(std::string_view text);
// The text when it has at most maxChars characters; else its first maxChars - 1
// characters and an ellipsis (U+2026), so that a cut text says it was cut.
std::string Utf8Shorten(std::string_view text, size_t maxChars);

}  // namespace tsm::str
