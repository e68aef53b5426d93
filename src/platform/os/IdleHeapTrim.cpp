#include "platform/os/IdleHeapTrim.h"

#include <malloc.h>
#include <time.h>

#include <utility>

namespace tsm::os {

void LimitHeapArenas(int count) {
    if (count > 0) ::mallopt(M_ARENA_MAX, count);
}

void TrimHeap() { ::malloc_trim(0); }

long long IdleHeapTrim::ProcessCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

IdleHeapTrim::IdleHeapTrim(Settings settings, std::function<void()> trim, std::function<long long()> cpuMs)
    : m_Settings(settings), m_Trim(std::move(trim)), m_CpuMs(std::move(cpuMs)) {}

IdleHeapTrim::~IdleHeapTrim() { Stop(); }

void IdleHeapTrim::Run() {
    const long long quietMs = static_cast<long long>(m_Settings.intervalMs * m_Settings.quietShare);
    long long last = m_CpuMs();
    long long atTrim = last;
    while (!WaitForQuit(m_Settings.intervalMs)) {
        const long long now = m_CpuMs();
        const bool quiet = now - last <= quietMs;
        last = now;
        if (!quiet || now - atTrim < m_Settings.workMs) continue;
        m_Trim();
        ++m_Trims;
        // The trim's own work does not call for the next one.
        last = atTrim = m_CpuMs();
    }
}

}  // namespace tsm::os
