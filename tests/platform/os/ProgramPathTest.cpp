/*
 * Checks that the program path is absolute, names this test's regular file, and equals the program
 * folder, ending in a slash, plus the file name.
 */
#include <gtest/gtest.h>

#include "platform/os/ProgramPath.h"
#include "platform/runtime/PathUtil.h"

namespace {

TEST(ProgramPath, NamesThisTestProgramAndItsFolder) {
    const std::string path = tsm::os::GetProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(path.ends_with("/test_platform_os")) << path;
    EXPECT_TRUE(tsm::path::IsRegularFile(path));
    EXPECT_EQ(tsm::os::GetProgramFolder() + "test_platform_os", path);
}

}  // namespace
