#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/RegisteredMessages.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Log.h"
#include "support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

// What the windows of a program would have received.
std::mutex g_PostedLock;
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
        return [this](uint32_t index) {
            std::lock_guard<std::mutex> guard(m_Lock);
            calls.push_back(static_cast<int>(index));
            return 0;
        };
    }
    std::vector<int> Calls() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return calls;
    }
    bool WaitForCalls(size_t count) {
        for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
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
    for (int index : {1, 4, 6, 2}) {
        CThreadWatchMutex::TriggerMutex(index);
        ASSERT_TRUE(WaitForCalls(++expected)) << index;
    }
    CThreadWatchMutex::TriggerMutex(0);
    watcher.Wait();
    EXPECT_EQ(Calls(), (std::vector<int>{1, 4, 6, 2, 0}));
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(capture.Count(tsm::log::FINEST, "Stopped mutex watching thread"), 1);
}

TEST_F(WatchMutexTest, TheDesktopWatcherPostsToItsWindowsInOrder) {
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
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(Calls().empty()) << "a raise before the watcher existed is not kept";
        CThreadWatchMutex::TriggerMutex(0);
        server.Wait();
    }
    // The desktop side's names are not the server's: the server watcher hears none of them.
    CThreadWatchMutex desktop(false, nullptr, nullptr, nullptr, nullptr);
    CThreadWatchMutex::TriggerMutex(8);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE), 0);
}

TEST_F(WatchMutexTest, RaisesDuringACallbackFoldIntoOneAndTheLowestIndexGoesFirst) {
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
    for (int i = 0; i < 3; ++i) CThreadWatchMutex::TriggerMutex(7);
    CThreadWatchMutex::TriggerMutex(8);
    CThreadWatchMutex::TriggerMutex(3);
    release.Set();
    // Raised only once the pending ones have had their calls, so it comes last.
    ASSERT_TRUE(tsm::test::WaitUntil([&] {
        std::lock_guard<std::mutex> guard(orderLock);
        return order.size() >= 4;
    }, 60000));
    CThreadWatchMutex::TriggerMutex(0);
    watcher.Wait();
    EXPECT_EQ(calls7.load(), 2) << "three raises while busy make exactly one more call";
    EXPECT_EQ(order, (std::vector<int>{7, 3, 7, 8, 0}));
}

TEST_F(WatchMutexTest, AWatcherDeletedWithoutAStopSignalEndsItsThread) {
    auto watcher = std::make_unique<CThreadWatchMutex>(true, Recorder(), nullptr, nullptr, nullptr);
    ASSERT_EQ(watcher->Start(), 0);
    watcher.reset();
    CThreadWatchMutex::TriggerMutex(8);  // its signals are gone with it
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
