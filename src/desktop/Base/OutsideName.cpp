#include "desktop/Base/OutsideName.h"

#include "platform/runtime/BlankRuns.h"
#include "platform/runtime/StringUtil.h"

namespace {

constexpr const char* kFirstStrongIsolate = "\xE2\x81\xA8";     // U+2068
constexpr const char* kPopDirectionalIsolate = "\xE2\x81\xA9";  // U+2069

}  // namespace

std::string COutsideName::Shown(const std::string& name) {
    return tsm::str::Utf8Shorten(tsm::str::CollapseBlankRuns(name), kMaxChars);
}

// The collapse took every bidirectional control out of the name, so this isolation
// is the only one and cannot be ended early from inside.
std::string COutsideName::Isolated(const std::string& shown) {
    return kFirstStrongIsolate + shown + kPopDirectionalIsolate;
}

std::string COutsideName::Caption(const std::string& name) { return Isolated(Shown(name)); }
