#pragma once
// What the desktop benchmarks share: a figure printed beside its target (missed
// ones counted) and the milliseconds a piece of work takes.
#include <QElapsedTimer>
#include <cstdio>

namespace tsm::bench {

inline int& Failures() {
    static int failures = 0;
    return failures;
}

inline void Report(const char* what, double value, double target, const char* unit) {
    const bool ok = value <= target;
    Failures() += ok ? 0 : 1;
    std::printf("%-44s %10.1f %-3s target <= %7.1f %-3s %s\n", what, value, unit, target, unit, ok ? "ok" : "MISSED");
    std::fflush(stdout);
}

template <typename Work>
double Ms(Work work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace tsm::bench
