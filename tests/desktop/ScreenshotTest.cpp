// The program as a user sees it: started under Xvfb on a small library, the
// screen saved into the build folder for review once the main window is mapped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/NetNamespace.h"

namespace {

TEST(Screenshot, TheMainWindowOnASmallLibrary) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (std::system("command -v xvfb-run >/dev/null && command -v import >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run or ImageMagick missing (scripts/install-deps.sh)";
    const std::string shot = std::string(TSM_TEST_BUILD_DIR) + "desktop-main-window.png";
    std::remove(shot.c_str());
    const tsm::test::ProcessResult run = tsm::test::RunProcess(
        {"/bin/bash", TSM_SCREENSHOT_SCRIPT, TSM_DESKTOP_PROGRAM, TSM_ADD_FOLDER_TOOL, shot}, 90000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const tsm::test::ProcessResult size = tsm::test::RunProcess({"identify", "-format", "%w %h", shot}, 10000);
    EXPECT_EQ(size.output, "1280 800");
    // Not one flat colour: the window and its texts are on it.
    const tsm::test::ProcessResult spread =
        tsm::test::RunProcess({"convert", shot, "-format", "%[fx:standard_deviation]", "info:"}, 10000);
    EXPECT_GT(std::strtod(spread.output.c_str(), nullptr), 0.02) << spread.output;
}

}  // namespace
