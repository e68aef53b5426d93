#include "platform/os/IdleHeapTrim.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <deque>
#include <system_error>
#include <thread>
#include <utility>

namespace tsm::os {

void LimitHeapArenas(int count) {
    if (count > 0) ::mallopt(M_ARENA_MAX, count);
}

void FixHeapThresholds(int mappedBytes) {
    ::mallopt(M_MMAP_THRESHOLD, mappedBytes);
    ::mallopt(M_TRIM_THRESHOLD, kHeapTopKeptBytes);
    ::mallopt(M_TOP_PAD, 0);
    ::mallopt(M_MXFAST, 0);
}

void TrimHeap() { ::malloc_trim(0); }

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
