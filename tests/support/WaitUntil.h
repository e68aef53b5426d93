#pragma once
// Polls a condition that other threads (a device, a control point) make true.
// The time is the clock's, not a count of polls: on a loaded machine each poll
// (and the condition itself) may take far longer than its pause, and a wait of a
// minute must still end after a minute.

#include <chrono>
#include <thread>

namespace tsm::test {

template <class Predicate>
bool WaitUntil(Predicate predicate, int timeoutMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return predicate();
}

}  // namespace tsm::test
