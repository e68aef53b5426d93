#pragma once
// Notices that the machine slept: the time spent suspended (the boot-time clock
// minus the monotonic clock) grows only while the machine sleeps, so a growth of
// more than two seconds between two looks means it has resumed since. The
// service then announces its devices again, as renderers forgot them meanwhile.

#include <functional>

namespace tsm::server {

class StandbyResume {
public:
    // Milliseconds spent suspended since boot; tests give their own.
    using SleptClock = std::function<long long()>;
    static constexpr long long kThresholdMs = 2000;

    StandbyResume();
    explicit StandbyResume(SleptClock clock);

    // True once per resume: when the suspended time grew past the threshold since the last look.
    bool Resumed();

    static long long SleptMsSinceBoot();

private:
    SleptClock m_Clock;
    long long m_Last;
};

}  // namespace tsm::server
