#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/os/SpawnCommandRunner.h"
#include "platform/runtime/Tick.h"
#include "support/TempDir.h"

using tsm::os::SpawnCommandRunner;

namespace {

class SpawnCommandRunnerTest : public ::testing::Test {
protected:
    // An executable shell script standing in for the real tool.
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = dir.File(name);
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    tsm::test::TempDir dir;
    std::string output;
    int error = 0;
};

TEST_F(SpawnCommandRunnerTest, ArgumentsArriveUnchangedAndOutputAndStatusComeBack) {
    // Each argument on its own line: a shell in between would split or expand them.
    const std::string tool = Script("tool", "for a in \"$@\"; do echo \"[$a]\"; done; echo oops >&2; exit 3");
    SpawnCommandRunner runner;
    EXPECT_EQ(runner.Run({tool, "a b", "$(id)", "--", "x;y"}, output, error), 3);
    EXPECT_EQ(output, "[a b]\n[$(id)]\n[--]\n[x;y]\n");
    EXPECT_EQ(error, 0);
}

TEST_F(SpawnCommandRunnerTest, MissingProgramAndOverlongOutput) {
    SpawnCommandRunner runner;
    EXPECT_EQ(runner.Run({dir.File("absent")}, output, error), -1);
    EXPECT_EQ(error, ENOENT);

    const std::string chatty = Script("chatty", "head -c 300000 /dev/zero");
    EXPECT_EQ(runner.Run({chatty}, output, error), 0);
    EXPECT_EQ(output.size(), SpawnCommandRunner::kMaxOutput);
}

TEST_F(SpawnCommandRunnerTest, HangingProgramIsKilledAtTheTimeLimit) {
    // One that keeps its output open, and one that closes it but does not end.
    for (const std::string body : {"sleep 30", "exec >&-; sleep 30"}) {
        const std::string tool = Script("hang", body);
        SpawnCommandRunner runner(200);
        const long long start = tsm::GetTickCount64();
        EXPECT_EQ(runner.Run({tool}, output, error), -1) << body;
        EXPECT_EQ(error, ETIMEDOUT) << body;
        EXPECT_LT(tsm::GetTickCount64() - start, 5000) << body;
    }
}

}  // namespace
