#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/os/IdleHeapTrim.h"

namespace {

// A process clock the test moves: each look at it adds `perLook` ms of CPU time.
struct FakeCpu {
    std::atomic<long long> ms{0};
    std::atomic<long long> perLook{0};
    std::atomic<int> looks{0};
    std::atomic<int> lastBusyLook{0};

    long long Look() {
        const int look = ++looks;
        const long long work = perLook.load();
        if (work > 0) lastBusyLook = look;
        return ms += work;
    }
    // Waits until the trim thread has looked `count` more times (bounded).
    void WaitLooks(int count) {
        const int target = looks.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (looks.load() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(looks.load(), target);
    }
};

TEST(IdleHeapTrimTest, TrimsOnceInTheFirstQuietIntervalAfterEnoughWork) {
    FakeCpu cpu;
    tsm::os::IdleHeapTrim trim(
        {/*intervalMs*/ 5, /*quietShare*/ 0.1, /*workMs*/ 200}, [] {}, [&cpu] { return cpu.Look(); });
    ASSERT_TRUE(trim.Start());

    cpu.WaitLooks(5);
    EXPECT_EQ(trim.Trims(), 0u) << "quiet from the start: nothing to give back";

    cpu.perLook = 20;  // every interval busy, 400 ms of work in all
    cpu.WaitLooks(20);
    EXPECT_EQ(trim.Trims(), 0u) << "a busy process is left alone";

    cpu.perLook = 0;
    cpu.WaitLooks(5);
    EXPECT_EQ(trim.Trims(), 1u);
    cpu.WaitLooks(5);
    EXPECT_EQ(trim.Trims(), 1u) << "staying quiet calls for no further trim";

    cpu.ms += 50;  // a short stretch of work, under the 200 ms that call for a trim
    cpu.WaitLooks(5);
    EXPECT_EQ(trim.Trims(), 1u);

    cpu.ms += 200;
    cpu.WaitLooks(5);
    EXPECT_EQ(trim.Trims(), 2u);
    trim.Stop();
}

TEST(IdleHeapTrimTest, AQuietStretchOfSeveralIntervalsTrimsAtItsLastOne) {
    FakeCpu cpu;
    std::atomic<int> trimmedAtLook{0};
    tsm::os::IdleHeapTrim trim(
        {/*intervalMs*/ 5, /*quietShare*/ 0.1, /*workMs*/ 200, /*quietIntervals*/ 4},
        [&] { trimmedAtLook = cpu.looks.load(); }, [&cpu] { return cpu.Look(); });
    cpu.perLook = 20;
    ASSERT_TRUE(trim.Start());
    cpu.WaitLooks(20);
    EXPECT_EQ(trim.Trims(), 0u);

    cpu.perLook = 0;
    cpu.WaitLooks(12);
    trim.Stop();
    ASSERT_EQ(trim.Trims(), 1u);
    // Neither sooner (a busy interval still in the stretch) nor an interval later.
    EXPECT_EQ(trimmedAtLook.load() - cpu.lastBusyLook.load(), 4);
}

// A burst's large answers, freed, must not leave every later one of that size in a
// thread's arena: there the free top above the threshold would stay with the
// process, since the idle trim does not reach the tops of threads' arenas.
TEST(IdleHeapTrimTest, LargeBlocksKeepMappingsOfTheirOwnAfterOneWasFreed) {
    tsm::os::FixHeapThresholds(128 * 1024);
    std::thread([] {
        constexpr size_t kLarge = 4 << 20;
        for (int round = 0; round < 2; ++round) {
            auto* volatile block = static_cast<char*>(std::malloc(kLarge));
            ASSERT_NE(block, nullptr);
            block[kLarge - 1] = 1;
            EXPECT_GE(mallinfo2().hblkhd, kLarge) << "round " << round;
            std::free(block);
        }
    }).join();
}

// A thread's many small blocks, freed, must not stay with its arena: after a burst
// the idle trim would find them merged into the arena's top, which it leaves alone.
TEST(IdleHeapTrimTest, SmallBlocksAThreadFreedGoBackWithItsArenasTop) {
    tsm::os::FixHeapThresholds(128 * 1024);
    const size_t before = mallinfo2().arena;
    std::thread([] {
        std::vector<void*> blocks(40000);
        for (void*& block : blocks) block = std::malloc(40);
        for (void* block : blocks) std::free(block);
    }).join();
    EXPECT_LT(mallinfo2().arena, before + 256 * 1024);
}

// What a burst last freed in a thread's arena, under the threshold at which the C
// library gives an arena's top back, goes back with the trim.
TEST(IdleHeapTrimTest, TheTrimGivesBackTheFreeTopsOfThreadsArenas) {
    tsm::os::LimitHeapArenas(8);
    tsm::os::FixHeapThresholds(128 * 1024);
    tsm::os::TrimHeap();
    const size_t before = mallinfo2().arena;
    std::thread([] {
        std::vector<void*> blocks(2500);  // 120 KiB
        for (void*& block : blocks) block = std::malloc(40);
        for (void* block : blocks) std::free(block);
    }).join();
    ASSERT_GT(mallinfo2().arena, before + 64 * 1024);
    tsm::os::TrimHeap();
    EXPECT_LT(mallinfo2().arena, before + 32 * 1024);
}

// Blocks freed on the passing thread are free in their arenas when it returns; freed
// on the caller, some of each size would stay held in its cache.
TEST(IdleHeapTrimTest, ReleaseOnPassingThreadLeavesNoBlockHeldByTheCaller) {
    std::vector<void*> blocks;
    size_t bytes = 0;
    for (size_t size = 520; size <= 1000; size += 64) {
        for (int n = 0; n < 7; ++n) blocks.push_back(std::malloc(size));
        bytes += 7 * size;
    }
    const size_t before = mallinfo2().uordblks;
    tsm::os::ReleaseOnPassingThread([&] {
        for (void* block : blocks) std::free(block);
    });
    // Give or take what starting the first thread leaves allocated (2 KiB).
    EXPECT_LE(mallinfo2().uordblks + bytes, before + 4096);
}

}  // namespace
