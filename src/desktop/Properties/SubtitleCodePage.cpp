#include "desktop/Properties/SubtitleCodePage.h"

#include "platform/runtime/StringConverter.h"
#include "platform/runtime/StringUtil.h"

namespace {
// The converter reads up to a zero code unit; four zero bytes end a text of any width.
std::string Terminated(const std::string& bytes) { return bytes + std::string(4, '\0'); }
}  // namespace

std::string CSubtitleCodePage::Decode(const std::string& bytes, int codePage, int defaultCodePage) {
    if (codePage == 0) {
        if (tsm::str::IsValidUtf8(bytes)) return bytes;
        codePage = defaultCodePage;
    }
    CStringConverter converter;
    return converter.ToWide(Terminated(bytes).c_str(), codePage);
}

bool CSubtitleCodePage::RoundTrip(const std::string& bytes, int codePage, std::string& encoded) {
    CStringConverter converter;
    const std::string text = converter.ToWide(Terminated(bytes).c_str(), codePage);
    // The lengths count the terminator, as wide as a code unit of the code page.
    int terminator = 0;
    converter.ToMultiByte("", codePage, &terminator);
    int length = 0;
    const char* back = converter.ToMultiByte(text, codePage, &length);
    if (length <= terminator) return false;
    encoded.assign(back, static_cast<size_t>(length - terminator));
    return encoded == bytes;
}
