/*
 * Checks how a watcher turns raised signals into callback calls and window posts, within one
 * process and between two. A typical test starts a watcher, raises indexes through the static
 * trigger, waits for the recorded calls, then raises 0 and waits for the thread to end before it
 * compares the whole record. The callback runs on the watcher's thread, so what it shares with the
 * test sits behind a mutex. Tests that need a second program fork a child, and two of them use a
 * pipe to learn that the child's watcher has started.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/RegisteredMessages.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "platform/os/DataFolder.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Log.h"
#include "support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

// What the windows of a program would have received.
std::mutex g_PostedLock;
// RecordPost gets no context argument, so its records live at namespace scope. They outlast a
// test, which is why SetUp clears them.
std::vector<std::pair<void*, unsigned>> g_Posted;

void RecordPost(void* window, unsigned message) {
    std::lock_guard<std::mutex> guard(g_PostedLock);
    g_Posted.emplace_back(window, message);
}

class WatchMutexTest : public ::testing::Test {
protected:
    void SetUp() override {
        tsm::msg::SetPostHandler(RecordPost);
        std::lock_guard<std::mutex> guard(g_PostedLock);
        g_Posted.clear();
    }
    void TearDown() override { tsm::msg::SetPostHandler(nullptr); }

    // A callback that records every index it is called with.
    CThreadWatchMutex::Callback Recorder() {
        // The callback keeps a pointer to the fixture, so a watcher that holds it must end before
        // the fixture does.
        return [this](uint32_t index) {
            std::lock_guard<std::mutex> guard(m_Lock);
            calls.push_back(static_cast<int>(index));
            return 0;
        };
    }
    // Returns a copy, so the caller can compare or sort it while the watcher may still be adding
    // entries.
    std::vector<int> Calls() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return calls;
    }
    // Polls until at least count calls are recorded. A surplus call passes here and shows up only
    // when a test compares the full list.
    bool WaitForCalls(size_t count, std::chrono::seconds deadline = 5s) {
        for (auto end = std::chrono::steady_clock::now() + deadline; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(5ms))
            if (Calls().size() >= count) return true;
        return false;
    }
    static std::vector<std::pair<void*, unsigned>> Posted() {
        std::lock_guard<std::mutex> guard(g_PostedLock);
        return g_Posted;
    }

    std::mutex m_Lock;
    std::vector<int> calls;
};

TEST_F(WatchMutexTest, NamesOfBothProgramsAreAllDifferentAndIndexZeroCarriesTheOtherSide) {
    // The side gives the first number and the index the second, except that index 0 takes the
    // opposite side's number: side true gives 1_4 for index 4 but 0_0 for index 0.
    EXPECT_EQ(CThreadWatchMutex::GetMutexName(4, true), "Global\\TesmarinMediaMutex_1_4");
    EXPECT_EQ(CThreadWatchMutex::GetMutexName(0, true), "Global\\TesmarinMediaMutex_0_0");
    EXPECT_EQ(CThreadWatchMutex::GetMutexName(0, false), "Global\\TesmarinMediaMutex_1_0");
    std::set<std::string> names;
    for (bool side : {false, true})
        for (int index = 0; index < CThreadWatchMutex::kSignals; ++index)
            names.insert(CThreadWatchMutex::GetMutexName(index, side));
    EXPECT_EQ(names.size(), 18u);
}

TEST_F(WatchMutexTest, TheServerWatcherCallsBackForEveryIndexPostsNothingAndStopsOnZero) {
    tsm::log::Capture capture;
    CThreadWatchMutex watcher(true, Recorder(), nullptr, nullptr, nullptr);
    ASSERT_EQ(watcher.Start(), 0);
    size_t expected = 0;
    // Waiting after each raise fixes the order. Pending signals are called lowest first, so raised
    // together 2 could come before 4.
    for (int index : {1, 4, 6, 2}) {
        CThreadWatchMutex::TriggerMutex(index);
        ASSERT_TRUE(WaitForCalls(++expected)) << index;
    }
    // The stop is passed to the callback as well, which is why 0 closes the list below.
    CThreadWatchMutex::TriggerMutex(0);
    watcher.Wait();
    EXPECT_EQ(Calls(), (std::vector<int>{1, 4, 6, 2, 0}));
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(capture.Count(tsm::log::FINEST, "Stopped mutex watching thread"), 1);
}

TEST_F(WatchMutexTest, TheDesktopWatcherPostsToItsWindowsInOrder) {
    // The addresses serve as three distinct window handles; RecordPost keeps the pointers and
    // never reads through them.
    int frame = 0, devices = 0, players = 0;
    CThreadWatchMutex watcher(false, Recorder(), &frame, &devices, &players);
    ASSERT_EQ(watcher.Start(), 0);
    size_t calls = 0;
    for (int index : {1, 3, 4, 5, 6, 7}) {
        CThreadWatchMutex::TriggerMutex(index);
        ASSERT_TRUE(WaitForCalls(++calls)) << index;
    }
    CThreadWatchMutex::TriggerMutex(0);
    watcher.Wait();
    // Six signals and a stop lead to four posts, so a callback does not imply a post.
    const std::vector<std::pair<void*, unsigned>> expected = {{&devices, msgUpdateDevices},
                                                              {&players, msgUpdateDevices},
                                                              {&frame, msgUpdateFolders},
                                                              {&frame, msgUpdateFolders}};
    EXPECT_EQ(Posted(), expected);
}

TEST_F(WatchMutexTest, SignalsRaisedWithoutAWatcherOfTheSideGoNowhereAndLogNothing) {
    tsm::log::Capture capture;
    CThreadWatchMutex::TriggerMutex(7);  // nothing listens yet
    {
        CThreadWatchMutex server(true, Recorder(), nullptr, nullptr, nullptr);
        ASSERT_EQ(server.Start(), 0);
        // Gives a kept signal time to arrive; without the pause the empty check could run before
        // the watcher had looked.
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(Calls().empty()) << "a raise before the watcher existed is not kept";
        CThreadWatchMutex::TriggerMutex(0);
        server.Wait();
    }
    // The desktop side's names are not the server's: the server watcher hears none of them.
    CThreadWatchMutex desktop(false, nullptr, nullptr, nullptr, nullptr);
    // This watcher is built but not started, so the raise has no listener and must still log
    // nothing severe.
    CThreadWatchMutex::TriggerMutex(8);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE), 0);
}

TEST_F(WatchMutexTest, RaisesDuringACallbackFoldIntoOneAndTheLowestIndexGoesFirst) {
    // inside reports that the first call for 7 is running and release lets it return; between the
    // two the watcher is busy and raises pile up.
    tsm::Event inside(true), release(true);
    std::atomic<int> calls7{0};
    std::vector<int> order;
    std::mutex orderLock;
    CThreadWatchMutex watcher(
        true,
        [&](uint32_t index) {
            {
                std::lock_guard<std::mutex> guard(orderLock);
                order.push_back(static_cast<int>(index));
            }
            // The counter is 0 for the first call alone, so the second call for 7 runs through
            // without blocking.
            if (index == 7 && calls7++ == 0) {
                inside.Set();
                release.Wait();
            }
            return 0;
        },
        nullptr, nullptr, nullptr);
    ASSERT_EQ(watcher.Start(), 0);
    CThreadWatchMutex::TriggerMutex(7);
    ASSERT_TRUE(inside.Wait(60000));
    // Pending after the next three lines are 7, 8 and 3. Lowest first makes that 3, 7, 8, behind
    // the 7 already running.
    for (int i = 0; i < 3; ++i) CThreadWatchMutex::TriggerMutex(7);
    CThreadWatchMutex::TriggerMutex(8);
    CThreadWatchMutex::TriggerMutex(3);
    release.Set();
    // Raised only once the pending ones have had their calls, so it comes last.
    ASSERT_TRUE(tsm::test::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(orderLock);
            return order.size() >= 4;
        },
        60000));
    // Zero is the lowest index, so raised while 3, 7 and 8 were pending it would have been taken
    // ahead of them.
    CThreadWatchMutex::TriggerMutex(0);
    watcher.Wait();
    EXPECT_EQ(calls7.load(), 2) << "three raises while busy make exactly one more call";
    EXPECT_EQ(order, (std::vector<int>{7, 3, 7, 8, 0}));
}

TEST_F(WatchMutexTest, AWatcherDeletedWithoutAStopSignalEndsItsThread) {
    auto watcher = std::make_unique<CThreadWatchMutex>(true, Recorder(), nullptr, nullptr, nullptr);
    ASSERT_EQ(watcher->Start(), 0);
    // The destructor has to end the waiting thread by itself, with no stop raised and no Wait()
    // called.
    watcher.reset();
    CThreadWatchMutex::TriggerMutex(8);  // its signals are gone with it
    EXPECT_TRUE(Calls().empty());
}

// The other program, as a child process: it raises as that program does and ends.
void RaiseFromAnotherProgram(bool side, const std::vector<int>& indexes) {
    // fork carries over just the calling thread, so a watcher running in the parent does not run
    // in the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CThreadWatchMutex program(side, nullptr, nullptr, nullptr, nullptr);  // the child's side
        for (int index : indexes) CThreadWatchMutex::TriggerMutex(index);
        ::_exit(0);
    }
    int status = 0;
    // Once the child has ended all its raises are made, though the parent's watcher may still be
    // working through them.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

TEST_F(WatchMutexTest, EachProgramHearsTheOtherProgramsSignalsItActsOn) {
    struct Case {
        bool side;
        std::set<int> heard;  // of the other program's 1 to 8
    };
    // The desktop shows the server's renderer fetches and folders; the server
    // publishes the containers the desktop changed.
    for (const Case& c : {Case{false, {1, 4, 6}}, Case{true, {7}}}) {
        SCOPED_TRACE(c.side ? "server watcher" : "desktop watcher");
        {
            // The loop runs twice on one fixture, so the first watcher's calls would count for the
            // second.
            std::lock_guard<std::mutex> guard(m_Lock);
            calls.clear();
        }
        CThreadWatchMutex watcher(c.side, Recorder(), nullptr, nullptr, nullptr);
        ASSERT_EQ(watcher.Start(), 0);
        RaiseFromAnotherProgram(!c.side, {1, 2, 3, 4, 5, 6, 7, 8});
        ASSERT_TRUE(WaitForCalls(c.heard.size(), 60s));
        // Its own 8 goes after anything of the child's still waiting.
        CThreadWatchMutex::TriggerMutex(8);
        ASSERT_TRUE(WaitForCalls(c.heard.size() + 1, 60s));
        CThreadWatchMutex::TriggerMutex(0);
        watcher.Wait();
        std::vector<int> expected(c.heard.begin(), c.heard.end());
        expected.push_back(8);
        expected.push_back(0);
        std::vector<int> got = Calls();
        // The order of the child's signals depends on timing, so they are sorted, while the
        // closing 8 and 0 keep their places. The waits above guarantee the two entries that end()
        // - 2 needs. For the desktop the result is 1, 4, 6, 8, 0.
        std::sort(got.begin(), got.end() - 2);
        EXPECT_EQ(got, expected);
    }
}

// Two processes of one program on one data folder (two desktop users, say): the
// stop one raises at its exit ends its own watcher, never the other's.
TEST_F(WatchMutexTest, AStopEndsTheWatcherOfItsOwnProcessOnly) {
    // heard carries the indexes the child's watcher is called with, ready one byte that tells
    // whether its Start() worked. Both must exist before the fork for the processes to share them.
    int heard[2], ready[2];
    ASSERT_EQ(::pipe(heard), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CThreadWatchMutex other(
            false,
            [&](uint32_t index) {
                const char byte = static_cast<char>(index);
                [[maybe_unused]] const ssize_t written = ::write(heard[1], &byte, 1);
                return 0;
            },
            nullptr, nullptr, nullptr);
        const char started = other.Start() == 0 ? 1 : 0;
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &started, 1);
        ::pause();
        ::_exit(0);
    }
    char started = 0;
    // Blocks until the child reports, so its watcher is listening before the stop is raised.
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    ASSERT_EQ(started, 1);

    CThreadWatchMutex mine(false, Recorder(), nullptr, nullptr, nullptr);
    ASSERT_EQ(mine.Start(), 0);
    CThreadWatchMutex::TriggerMutex(0);
    mine.Wait();
    EXPECT_EQ(Calls(), (std::vector<int>{0}));
    // The other process's watcher still hears the program's raises, and heard no stop.
    CThreadWatchMutex::TriggerMutex(5);
    pollfd wait{heard[0], POLLIN, 0};
    char index = -1;
    ASSERT_EQ(::poll(&wait, 1, 60000), 1);
    // A pipe keeps its order: had the stop reached the child, its 0 would be read here before the
    // 5.
    ASSERT_EQ(::read(heard[0], &index, 1), 1);
    EXPECT_EQ(index, 5) << "the other process's watcher was called with " << static_cast<int>(index);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {heard[0], heard[1], ready[0], ready[1]}) ::close(fd);
}

TEST_F(WatchMutexTest, AWatcherKilledWithoutAWordStopsNeitherTheNextStartNorARaise) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CThreadWatchMutex server(true, nullptr, nullptr, nullptr, nullptr);
        const char started = server.Start() == 0 ? 1 : 0;
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &started, 1);
        ::pause();
        ::_exit(0);
    }
    char started = 0;
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(started, 1);
    ::kill(child, SIGKILL);
    int status = 0;
    // SIGKILL lets no destructor run, and waitpid makes sure the child is gone before its entry is
    // looked for.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string folder = tsm::os::GetDataFolder() + "Signals/TesmarinMediaMutex_1_8";
    // The entry's name starts with the process id and a dash; matching the dash too keeps id 12
    // from finding an entry of id 123.
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(std::to_string(child) + "-", 0) == 0) left = entry.path();
    ASSERT_FALSE(left.empty()) << "the killed watcher's socket stays behind";

    // The program started again waits and hears as before; the first raise clears what was left.
    CThreadWatchMutex server(true, Recorder(), nullptr, nullptr, nullptr);
    ASSERT_EQ(server.Start(), 0);
    const auto before = std::chrono::steady_clock::now();
    CThreadWatchMutex::TriggerMutex(8);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before);
    std::printf("A raise beside a killed watcher's socket took %lld us\n", static_cast<long long>(took.count()));
    ASSERT_TRUE(WaitForCalls(1, 60s));
    EXPECT_FALSE(std::filesystem::exists(left));
    CThreadWatchMutex::TriggerMutex(0);
    server.Wait();
    EXPECT_EQ(Calls(), (std::vector<int>{8, 0}));
}

}  // namespace
