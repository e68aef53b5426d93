/*
 * Runs the folder watcher against real temporary directories, once with a watch on each directory
 * and once with the watch limit forced down so that it compares the tree instead. Both tests
 * follow the same cycle: Open, Wait until a change is reported, Rearm, then Wait again. The limit
 * and the polling interval are static values shared by all watchers in the process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/Library/Intake/FolderChangeWatcher.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

using namespace std::chrono_literals;

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(FolderChangeWatcher, EveryDirectoryIsWatchedAndNewOnesAsTheyAppear) {
    tsm::test::TempDir dir;
    std::filesystem::create_directories(dir.File("a/b"));
    CFolderChangeWatcher watcher;
    ASSERT_TRUE(watcher.Open({dir.Path()}));
    EXPECT_FALSE(watcher.IsPolling());
    // The root, "a" and "a/b" make three watches; after Rearm the new directory "a/new" makes
    // four.
    EXPECT_EQ(watcher.GetWatchCount(), 3u);
    EXPECT_EQ(watcher.Wait(50), CFolderChangeWatcher::kTimeout);

    std::filesystem::create_directories(dir.File("a/new"));
    EXPECT_EQ(watcher.Wait(2000), CFolderChangeWatcher::kChanged);
    watcher.Rearm();
    EXPECT_EQ(watcher.GetWatchCount(), 4u);
    Touch(dir.File("a/new/file.mp3"));
    EXPECT_EQ(watcher.Wait(2000), CFolderChangeWatcher::kChanged) << "a file in the new directory";

    std::thread quit([&] {
        std::this_thread::sleep_for(50ms);
        watcher.Quit();
    });
    // With -1 the wait has no time limit, so only the Quit from the other thread can end it.
    EXPECT_EQ(watcher.Wait(-1), CFolderChangeWatcher::kQuit);
    quit.join();
    EXPECT_FALSE(watcher.Open({dir.File("missing")})) << "nothing to watch";
}

TEST(FolderChangeWatcher, WithTheWatchLimitReachedTheTreeIsComparedAtIntervalsAndThatIsLoggedOnce) {
    tsm::test::TempDir dir;
    std::filesystem::create_directories(dir.File("a/b"));
    // One watch is too few for the three directories, which forces polling.
    CFolderChangeWatcher::s_WatchLimitForTests = 1;
    CFolderChangeWatcher::s_PollIntervalMs = 100;
    Capture capture;
    CFolderChangeWatcher watcher;
    ASSERT_TRUE(watcher.Open({dir.Path()}));
    EXPECT_TRUE(watcher.IsPolling());
    // 300 ms spans about three intervals of 100 ms, so an unchanged tree is compared several times
    // without a false report.
    EXPECT_EQ(watcher.Wait(300), CFolderChangeWatcher::kTimeout);
    Touch(dir.File("a/b/deep.mp3"));
    EXPECT_EQ(watcher.Wait(2000), CFolderChangeWatcher::kChanged);
    watcher.Rearm();
    EXPECT_EQ(watcher.Wait(300), CFolderChangeWatcher::kTimeout);
    std::filesystem::remove(dir.File("a/b/deep.mp3"));
    EXPECT_EQ(watcher.Wait(2000), CFolderChangeWatcher::kChanged);
    EXPECT_EQ(capture.Count(WARNING, "fs.inotify.max_user_watches"), 1);
    // Put back because later tests in the same process would otherwise poll too.
    CFolderChangeWatcher::s_WatchLimitForTests = 0;
    CFolderChangeWatcher::s_PollIntervalMs = 30000;
}

}  // namespace
