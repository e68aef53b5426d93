#include "desktop/Base/OutsideName.h"

#include "platform/runtime/StringUtil.h"

namespace {

constexpr const char* kFirstStrongIsolate = "\xE2\x81\xA8";    // U+2068
constexpr const char* kPopDirectionalIsolate = "\xE2\x81\xA9";  // U+2069

// U+2066 to U+2069 are E2 81 A6 to E2 81 A9 in UTF-8.
bool IsIsolateMark(const std::string& text, std::size_t at, char last) {
    return at + 2 < text.size() && text[at] == '\xE2' && text[at + 1] == '\x81' && text[at + 2] >= '\xA6' &&
           text[at + 2] <= last;
}

}  // namespace

std::string COutsideName::Caption(const std::string& name) {
    const std::string cut = tsm::str::Utf8Shorten(tsm::str::Utf8Sanitize(name), kMaxChars);
    std::string out = kFirstStrongIsolate;
    out.reserve(cut.size() + 16);
    int open = 0;
    for (std::size_t at = 0; at < cut.size(); ++at) {
        if (IsIsolateMark(cut, at, '\xA8')) {
            ++open;
        } else if (IsIsolateMark(cut, at, '\xA9')) {
            // A closing mark without its opening one in the name is left out.
            if (open == 0) {
                at += 2;
                continue;
            }
            --open;
        }
        out += cut[at];
    }
    for (; open > 0; --open) out += kPopDirectionalIsolate;
    out += kPopDirectionalIsolate;
    return out;
}
