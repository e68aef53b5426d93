#pragma once
// A stored subtitle text read in a code page, and written back in one. Code page 0
// is the library's DefaultCodepage setting; the library's own conversions store
// UTF-8, so with 0 a text that is valid UTF-8 is read as such.
#include <string>

class CSubtitleCodePage {
public:
    // The text as UTF-8; bytes the code page lacks show as U+FFFD.
    static std::string Decode(const std::string& bytes, int codePage, int defaultCodePage);
    // The text decoded in the code page and encoded back: true, with `encoded`, only
    // when that gives the very bytes it started from (and any at all).
    static bool RoundTrip(const std::string& bytes, int codePage, std::string& encoded);
};
