#pragma once
// Gives the heap's free pages back to the system once the process goes quiet.
//
// The C library keeps what a busy stretch freed (a scan's queues and lists, the
// answers of a burst of requests) in its arenas for the next allocation, and
// returns only the free top of each. A long-running server that is idle most of the
// time would hold its highest use for ever. The thread here looks at the process's
// CPU time now and then; after a stretch of work, the first quiet interval trims.
// A process that stays quiet is not trimmed again, and one that stays busy is left
// alone (the pages would be taken again at once).

#include <atomic>
#include <functional>

#include "platform/runtime/Thread.h"

namespace tsm::os {

// At most `count` heap arenas, to be set before the threads start: each thread that
// meets a busy arena would otherwise make one of its own (up to eight per core),
// each keeping its own free pages.
void LimitHeapArenas(int count);

// Blocks of `mappedBytes` and more get a mapping of their own (unmapped when freed),
// and an arena's free top above it goes back when freed; the C library would otherwise
// raise both thresholds to the size of the largest mapped block freed so far (a
// whole-folder answer: megabytes), and each thread's arena would then keep that much
// of its top for ever. Small freed blocks go straight back instead of waiting in the
// fast lists: a trim merges those into an arena's top, where it then leaves them.
// With the arenas limited too, TrimHeap also gives back the free tops of the threads'
// arenas.
void FixHeapThresholds(int mappedBytes);

// Returns the free pages of every arena to the system.
void TrimHeap();

// Runs `release` on a thread of its own and waits for it. Each thread keeps a few
// of the blocks it frees of each size for its next allocations, and each kept block
// keeps its page: a release that frees thousands of blocks of other threads' arenas
// (closed connections, emptied caches) would leave hundreds of pages held by the
// releasing thread. The passing thread's blocks go back to their arenas when it
// ends, before the trim that follows. Runs `release` here when no thread can start.
void ReleaseOnPassingThread(const std::function<void()>& release);

class IdleHeapTrim : public Thread {
public:
    struct Settings {
        // Short, so that the pages go back soon after a scan ends.
        int intervalMs = 250;
        // An interval whose CPU time is at most this share of it is quiet.
        double quietShare = 0.05;
        // The CPU time since the last trim that makes another one worth it. A trim
        // costs the next requests their pages again: the single requests of a
        // renderer's browsing, with pauses between them, are left to reuse what
        // their predecessors freed (measured: a trim between searches made them
        // 5 ms slower).
        int workMs = 2000;
        // The quiet stretch, in intervals: the CPU time of the last this many
        // intervals together must be quiet. Looked at every interval, so a trim comes
        // at most one interval after the stretch, not up to a whole stretch later.
        int quietIntervals = 1;
    };

    // `trim` stands in for TrimHeap (tests count the calls); `cpuMs` for the
    // process's CPU time.
    explicit IdleHeapTrim(Settings settings, std::function<void()> trim = TrimHeap,
                          std::function<long long()> cpuMs = ProcessCpuMs);
    IdleHeapTrim() : IdleHeapTrim(Settings{}) {}
    ~IdleHeapTrim() override;

    unsigned long Trims() const { return m_Trims.load(); }

    static long long ProcessCpuMs();

protected:
    void Run() override;

private:
    const Settings m_Settings;
    const std::function<void()> m_Trim;
    const std::function<long long()> m_CpuMs;
    std::atomic<unsigned long> m_Trims{0};
};

}  // namespace tsm::os
