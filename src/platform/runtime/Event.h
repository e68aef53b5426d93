#pragma once
// A signal one thread raises and others wait for, with the two reset kinds of
// Windows events: a manual-reset event stays raised for every waiter until Reset;
// an auto-reset event lets exactly one wait through and drops back by itself.

#include <condition_variable>
#include <mutex>

namespace tsm {

class Event {
public:
    static constexpr int kInfinite = -1;

    explicit Event(bool manualReset = false, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was raised within the time (a negative time waits
    // forever, 0 only looks). An auto-reset event is lowered by the wait that sees it.
    bool Wait(int timeoutMs = kInfinite);

private:
    const bool m_ManualReset;
    bool m_Set;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
};

}  // namespace tsm
