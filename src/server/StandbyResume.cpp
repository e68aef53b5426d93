#include "server/StandbyResume.h"

#include <time.h>

namespace tsm::server {

namespace {

long long Milliseconds(clockid_t clock) {
    timespec now = {};
    ::clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

long long StandbyResume::SleptMsSinceBoot() { return Milliseconds(CLOCK_BOOTTIME) - Milliseconds(CLOCK_MONOTONIC); }

StandbyResume::StandbyResume() : StandbyResume(&StandbyResume::SleptMsSinceBoot) {}

StandbyResume::StandbyResume(SleptClock clock) : m_Clock(std::move(clock)), m_Last(m_Clock()) {}

bool StandbyResume::Resumed() {
    const long long slept = m_Clock();
    // The two clocks are read one after the other: small steps are noise, and
    // they never add up, as each look starts from the one before.
    const bool resumed = slept - m_Last > kThresholdMs;
    m_Last = slept;
    return resumed;
}

}  // namespace tsm::server
