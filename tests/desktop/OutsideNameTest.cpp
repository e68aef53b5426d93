// Names from the network as captions show them: cut, and isolated as one run.
#include <gtest/gtest.h>

#include <string>

#include "desktop/Base/OutsideName.h"
#include "platform/runtime/StringUtil.h"

namespace tsm::test {
namespace {

const std::string kIsolate = "\xE2\x81\xA8", kPop = "\xE2\x81\xA9", kOverride = "\xE2\x80\xAE";

TEST(OutsideNameTest, CutAndIsolated) {
    const struct {
        const char* what;
        std::string name, caption;
    } cases[] = {
        {"plain", "Kitchen", kIsolate + "Kitchen" + kPop},
        {"right-to-left override kept inside", kOverride + "Kitchen", kIsolate + kOverride + "Kitchen" + kPop},
        // A stray closing mark would end the isolation and let the override reach the address.
        {"stray closing mark left out", "a" + kPop + kOverride + "b", kIsolate + "a" + kOverride + "b" + kPop},
        {"isolates of its own balanced", kIsolate + "x" + kIsolate + "y" + kPop,
         kIsolate + kIsolate + "x" + kIsolate + "y" + kPop + kPop + kPop},
        {"broken UTF-8 replaced", "a\xFF", kIsolate + "a\xEF\xBF\xBD" + kPop},
    };
    for (const auto& c : cases) EXPECT_EQ(COutsideName::Caption(c.name), c.caption) << c.what;

    const std::string caption = COutsideName::Caption(std::string(100000, 'n'));
    // 256 characters of the name (the last one the ellipsis) between the two marks.
    EXPECT_EQ(str::Utf8CharCount(caption), COutsideName::kMaxChars + 2);
    EXPECT_EQ(caption.substr(caption.size() - 6), "\xE2\x80\xA6" + kPop);
}

}  // namespace
}  // namespace tsm::test
