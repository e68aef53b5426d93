/*
 * Checks the clock, the events and the thread base class that the rest builds on, using real
 * threads and short sleeps. Lower time bounds are exact, since a wait must not end early, while
 * upper bounds are generous so that a busy machine does not fail them. The small Thread subclasses
 * publish what happened through atomics, which the tests poll or read after the thread has been
 * waited for. A subclass calls Stop in its own destructor, because its Run uses members that are
 * gone by the time the base destructor runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/runtime/Event.h"
#include "platform/runtime/Thread.h"
#include "platform/runtime/Tick.h"

using tsm::Event;

namespace {

TEST(Tick, ClockAdvancesBySleeps) {
    const long long start = tsm::GetTickCount64();
    tsm::SleepMs(30);
    const long long elapsed = tsm::GetTickCount64() - start;
    EXPECT_GE(elapsed, 30);
    EXPECT_LT(elapsed, 30000);  // only a hang misses it on a loaded machine
    // Zero and negative times have to return, not be taken for a very long sleep.
    tsm::SleepMs(0);
    tsm::SleepMs(-5);
}

TEST(Event, AutoResetLetsOneWaitThrough) {
    Event event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set();  // not counted: still one pass
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));

    // The first argument chooses manual reset, the second the initial state: this one starts
    // raised and still lets just one wait through.
    Event initiallySet(false, true);
    EXPECT_TRUE(initiallySet.Wait(0));
    EXPECT_FALSE(initiallySet.Wait(0));
}

TEST(Event, ManualResetStaysRaisedUntilReset) {
    Event event(true);
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(10));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, TimedWaitGivesUpAfterItsTime) {
    Event event;
    const long long start = tsm::GetTickCount64();
    EXPECT_FALSE(event.Wait(40));
    const long long elapsed = tsm::GetTickCount64() - start;
    EXPECT_GE(elapsed, 40);
    EXPECT_LT(elapsed, 30000);  // only a hang misses it on a loaded machine
}

// Waiters on their own threads; counts how many got through.
void RunWaiters(Event& event, int waiters, std::atomic<int>& passed, std::vector<std::thread>& threads) {
    for (int i = 0; i < waiters; ++i) {
        threads.emplace_back([&] {
            // The time limit lets the thread end, and the later join return, even if a signal is
            // lost. The event and the counter are captured by reference and must outlive the join.
            if (event.Wait(3000)) ++passed;
        });
    }
}

// Polls every millisecond. The condition is tested before the deadline, so it is evaluated at
// least once even with a time-out of zero.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const long long deadline = tsm::GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (tsm::GetTickCount64() > deadline) return false;
        tsm::SleepMs(1);
    }
    return true;
}

TEST(Event, SetWakesOneWaiterOfAnAutoEventAndAllOfAManualOne) {
    Event automatic;
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    RunWaiters(automatic, 3, passed, threads);
    // Gives the threads time to reach their wait; a waiter that comes later still passes, since
    // the event stays raised until one takes it.
    tsm::SleepMs(20);
    automatic.Set();
    ASSERT_TRUE(WaitUntil([&] { return passed == 1; }, 2000));
    // A second waiter let through by mistake gets time to show up in the count.
    tsm::SleepMs(20);
    EXPECT_EQ(passed, 1);
    automatic.Set();
    ASSERT_TRUE(WaitUntil([&] { return passed == 2; }, 2000));
    automatic.Set();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(passed, 3);

    Event manual(true);
    std::atomic<int> allPassed{0};
    std::vector<std::thread> manualThreads;
    RunWaiters(manual, 3, allPassed, manualThreads);
    tsm::SleepMs(20);
    manual.Set();
    for (std::thread& thread : manualThreads) thread.join();
    EXPECT_EQ(allPassed, 3);
}

// Sleeps in WaitForQuit until stopped, counting its rounds.
class Sleeper : public tsm::Thread {
public:
    explicit Sleeper(int roundMs) : m_RoundMs(roundMs) {}
    ~Sleeper() override { Stop(); }
    std::atomic<int> rounds{0};
    std::atomic<bool> finished{false};

protected:
    // WaitForQuit returns false when a round times out and true once quitting is signalled. With a
    // round of -1 it does not time out, so rounds stays 0.
    void Run() override {
        while (!WaitForQuit(m_RoundMs)) ++rounds;
        finished = true;
    }

private:
    int m_RoundMs;
};

TEST(Thread, StopEndsAWaitingRunPromptly) {
    Sleeper sleeper(-1);  // waits for the quit signal only
    ASSERT_TRUE(sleeper.Start());
    EXPECT_FALSE(sleeper.Start());  // already running
    tsm::SleepMs(20);
    const long long start = tsm::GetTickCount64();
    sleeper.Stop();
    EXPECT_LT(tsm::GetTickCount64() - start, 1000);
    EXPECT_TRUE(sleeper.finished);
    EXPECT_TRUE(sleeper.IsQuitting());
    sleeper.Stop();  // a second Stop does nothing
}

TEST(Thread, RestartsAfterStopAndSignalsManyBeforeWaiting) {
    std::vector<std::unique_ptr<Sleeper>> sleepers;
    for (int i = 0; i < 4; ++i) {
        sleepers.push_back(std::make_unique<Sleeper>(5));
        ASSERT_TRUE(sleepers.back()->Start());
    }
    ASSERT_TRUE(WaitUntil([&] { return sleepers.back()->rounds > 2; }, 2000));
    // Signalling all of them first lets the threads wind down side by side; stopping one after the
    // other would add up their waits.
    for (auto& sleeper : sleepers) sleeper->SignalQuit();
    for (auto& sleeper : sleepers) sleeper->Wait();
    for (auto& sleeper : sleepers) EXPECT_TRUE(sleeper->finished);

    Sleeper& again = *sleepers.front();
    // The flag is still true from the first run and must be cleared to prove anything about the
    // second. The round counter carries on, hence the comparison with its earlier value.
    again.finished = false;
    ASSERT_TRUE(again.Start());
    EXPECT_FALSE(again.IsQuitting());
    const int before = again.rounds;
    ASSERT_TRUE(WaitUntil([&] { return again.rounds > before; }, 2000));
    again.Stop();
    EXPECT_TRUE(again.finished);
}

class SelfStopper : public tsm::Thread {
public:
    ~SelfStopper() override { Stop(); }
    std::atomic<bool> done{false};

protected:
    void Run() override {
        Stop();  // must not try to wait for itself
        done = IsQuitting();
    }
};

TEST(Thread, StopFromRunOnlyRaisesTheSignal) {
    SelfStopper thread;
    ASSERT_TRUE(thread.Start());
    // Waiting from outside still works after Run has called Stop on itself, and makes sure that
    // done has been written.
    thread.Wait();
    EXPECT_TRUE(thread.done);
}

TEST(Thread, DestructionStopsARunningThreadAndANeverStartedOne) {
    std::atomic<int> rounds{0};
    {
        Sleeper sleeper(1);
        ASSERT_TRUE(sleeper.Start());
        ASSERT_TRUE(WaitUntil([&] { return sleeper.rounds > 0; }, 2000));
        // Copied out because the sleeper is destroyed at the end of this block, while its thread
        // is still running.
        rounds = sleeper.rounds.load();
    }
    EXPECT_GT(rounds, 0);
    Sleeper neverStarted(1);
    neverStarted.Stop();
    EXPECT_FALSE(neverStarted.finished);
}

// Runs until released, then reports on which thread it was deleted.
class Detached : public tsm::Thread {
public:
    // Both references must stay valid until the destructor has run on the detached thread.
    Detached(Event& release, std::atomic<std::thread::id>& deletedOn) : m_Release(release), m_DeletedOn(deletedOn) {}
    ~Detached() override {
        Stop();  // must not wait for the thread it runs on
        m_DeletedOn = std::this_thread::get_id();
    }

protected:
    void Run() override { m_Release.Wait(); }

private:
    Event& m_Release;
    std::atomic<std::thread::id>& m_DeletedOn;
};

TEST(Thread, ADetachedThreadDeletesItselfOnItsOwnThreadWhenRunEnds) {
    Event release(true);
    std::atomic<std::thread::id> deletedOn{};
    // Once StartDetached succeeds the object deletes itself, so the test must not. The pointer may
    // be used for the second call only because Run is still held by the unset event.
    auto* thread = new Detached(release, deletedOn);
    ASSERT_TRUE(thread->StartDetached());
    EXPECT_FALSE(thread->StartDetached());
    tsm::SleepMs(20);
    // A default-constructed id belongs to no thread and here means not deleted yet.
    EXPECT_EQ(deletedOn.load(), std::thread::id());
    release.Set();
    // A detached thread cannot be joined, so its end is noticed by polling the id its destructor
    // stores.
    ASSERT_TRUE(WaitUntil([&] { return deletedOn.load() != std::thread::id(); }, 2000));
    EXPECT_NE(deletedOn.load(), std::this_thread::get_id());
}

}  // namespace
