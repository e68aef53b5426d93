/*
 * Runs the current case again in a child of the same program, filtered to its full name, and turns
 * a non-zero exit into a failure here.
 */
#include "support/OwnProcess.h"

#include <gtest/gtest.h>

#include <string>

#include "support/NetNamespace.h"

namespace tsm::test {

bool RanInOwnProcess() {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    // The child's filter leaves one test, so it stops here and starts no further process.
    if (unit.test_to_run_count() <= 1) return false;
    const ::testing::TestInfo& test = *unit.current_test_info();
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    const ProcessResult alone = RunProcess({"/proc/self/exe", "--gtest_filter=" + name}, 600000);
    EXPECT_EQ(alone.exitCode, 0) << name << " alone in a new process:\n" << alone.output;
    return true;
}

}  // namespace tsm::test
