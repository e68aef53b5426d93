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

// Returns the free pages of every arena to the system.
void TrimHeap();

class IdleHeapTrim : public Thread {
public:
    struct Settings {
        int intervalMs = 1000;
        // An interval whose CPU time is at most this share of it is quiet.
        double quietShare = 0.05;
        // The CPU time since the last trim that makes another one worth it.
        int workMs = 200;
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
