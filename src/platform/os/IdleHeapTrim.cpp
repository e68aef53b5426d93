#include "platform/os/IdleHeapTrim.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <latch>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tsm::os {

namespace {

std::atomic<int> s_Arenas{0};
std::atomic<int> s_TrimBytes{0};  // 0: the C library's own, moving thresholds

// The C library's starting padding above an arena's top.
constexpr int kTopPadBytes = 128 * 1024;
// Freed into an arena's top, a block this large makes the C library look at the top.
constexpr size_t kTopProbeBytes = 96 * 1024;

// malloc_trim gives back the free pages inside every arena, and the free top of the
// main one, but not the free top of a thread's arena: that goes back only when a
// free leaves 64 KiB or more of it, and then only what lies above the trim threshold
// and the padding. After a burst each arena's top holds up to both of what the
// burst last freed there. Threads started together land on different arenas (the
// unused ones first, then the others in turn); each frees a block into its arena's
// top while the threshold and the padding are zero, then they end together. One trim
// at a time: another would set both back while this one's threads still free.
void TrimArenaTops(int trimBytes) {
    static std::mutex trimming;
    std::lock_guard<std::mutex> guard(trimming);
    const int threads = 2 * std::max(1, s_Arenas.load());
    ::mallopt(M_TRIM_THRESHOLD, 0);
    ::mallopt(M_TOP_PAD, 0);
    std::latch probed(threads);
    std::vector<std::thread> started;
    try {
        for (int n = 0; n < threads; ++n) {
            started.emplace_back([&probed] {
                void* volatile block = std::malloc(kTopProbeBytes);
                std::free(block);
                probed.arrive_and_wait();
            });
        }
    } catch (const std::system_error&) {
        probed.count_down(threads - static_cast<std::ptrdiff_t>(started.size()));
    }
    for (std::thread& thread : started) thread.join();
    ::mallopt(M_TRIM_THRESHOLD, trimBytes);
    ::mallopt(M_TOP_PAD, kTopPadBytes);
}

}  // namespace

void LimitHeapArenas(int count) {
    if (count <= 0) return;
    ::mallopt(M_ARENA_MAX, count);
    s_Arenas = count;
}

void FixHeapThresholds(int mappedBytes) {
    ::mallopt(M_MMAP_THRESHOLD, mappedBytes);
    ::mallopt(M_TRIM_THRESHOLD, mappedBytes);
    ::mallopt(M_MXFAST, 0);
    s_TrimBytes = mappedBytes;
}

void TrimHeap() {
    ::malloc_trim(0);
    if (const int trimBytes = s_TrimBytes.load(); trimBytes > 0 && s_Arenas.load() > 0) TrimArenaTops(trimBytes);
}

void ReleaseOnPassingThread(const std::function<void()>& release) {
    try {
        std::thread(release).join();
    } catch (const std::system_error&) {
        release();
    }
}

long long IdleHeapTrim::ProcessCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

IdleHeapTrim::IdleHeapTrim(Settings settings, std::function<void()> trim, std::function<long long()> cpuMs)
    : m_Settings(settings), m_Trim(std::move(trim)), m_CpuMs(std::move(cpuMs)) {}

IdleHeapTrim::~IdleHeapTrim() { Stop(); }

void IdleHeapTrim::Run() {
    const int stretch = std::max(1, m_Settings.quietIntervals);
    const long long quietMs = static_cast<long long>(m_Settings.intervalMs * stretch * m_Settings.quietShare);
    // The process's CPU time at the ends of the last `stretch` intervals, oldest first.
    std::deque<long long> ends{m_CpuMs()};
    long long atTrim = ends.front();
    while (!WaitForQuit(m_Settings.intervalMs)) {
        const long long now = m_CpuMs();
        ends.push_back(now);
        if (ends.size() <= static_cast<size_t>(stretch)) continue;
        const bool quiet = now - ends.front() <= quietMs;
        ends.pop_front();
        if (!quiet || now - atTrim < m_Settings.workMs) continue;
        m_Trim();
        ++m_Trims;
        // The trim's own work does not call for the next one, and the next stretch
        // starts after it.
        atTrim = m_CpuMs();
        ends.assign(1, atTrim);
    }
}

}  // namespace tsm::os
