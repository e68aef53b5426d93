#pragma once
// Polls a condition that other threads (a device, a control point) make true.

#include <chrono>
#include <thread>

namespace tsm::test {

template <class Predicate>
bool WaitUntil(Predicate predicate, int timeoutMs = 60000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return predicate();
}

}  // namespace tsm::test
