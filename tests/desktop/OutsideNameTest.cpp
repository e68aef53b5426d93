// Names from the network as captions show them: blank runs one space, cut, and
// isolated as one run.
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
        // Bidirectional controls are invisible: a run of them is a blank like any other,
        // so none is left to end the isolation early or reach the address after it.
        {"override at the start dropped", kOverride + "Kitchen", kIsolate + "Kitchen" + kPop},
        {"stray closing mark and override between words", "a" + kPop + kOverride + "b", kIsolate + "a b" + kPop},
        {"isolates of its own dropped", kIsolate + "x" + kIsolate + "y" + kPop, kIsolate + "x y" + kPop},
        {"em-space padding", "Hall" + std::string("\u2003\u2003\u2003") + "(1)", kIsolate + "Hall (1)" + kPop},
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
