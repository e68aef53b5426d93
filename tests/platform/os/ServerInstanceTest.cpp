// One server per data folder, and asking whether one runs never stops one starting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/os/ServerInstance.h"
#include "support/TempDir.h"

namespace tsm::os {
namespace {

TEST(ServerInstanceTest, AProbeHeldAtTheStartIsWaitedOutAndASecondServerIsRefusedAtOnce) {
    tsm::test::TempDir folder;
    const std::string data = folder.Path();
    // A desktop's "does a server run?" stopped by the scheduler between its shared
    // lock and its close, just as the server starts.
    const int probe = ::open((data + ServerInstance::kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ASSERT_GE(probe, 0);
    ASSERT_EQ(::flock(probe, LOCK_SH | LOCK_NB), 0);
    std::thread resume([probe] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(probe);
    });
    ServerInstance first(data);
    int error = -1;
    EXPECT_TRUE(first.Acquire(&error)) << "errno " << error;
    resume.join();
    EXPECT_EQ(error, 0);
    pid_t holder = 0;
    EXPECT_TRUE(ServerInstance::IsRunning(data, &holder));
    EXPECT_EQ(holder, ::getpid());

    // A real second server is told so without the probe's wait.
    ServerInstance second(data);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.Acquire(&error));
    EXPECT_EQ(error, EWOULDBLOCK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ServerInstance::kProbeWaitMs / 2));
}

}  // namespace
}  // namespace tsm::os
