/*
 * Keeps the state in a flag under a mutex and uses the condition variable only to wake waiters, so
 * a Set with nobody waiting is kept for a later Wait.
 */
#include "platform/runtime/Event.h"

#include <chrono>

namespace tsm {

Event::Event(bool manualReset, bool initiallySet) : m_ManualReset(manualReset), m_Set(initiallySet) {}

void Event::Set() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Set = true;
    if (m_ManualReset) {
        m_Changed.notify_all();
    } else {
        m_Changed.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Set = false;
}

bool Event::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_Lock);
    const auto isSet = [this] { return m_Set; };
    if (timeoutMs < 0) {
        m_Changed.wait(lock, isSet);
    } else if (!m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
        return false;
    }
    // Still under the lock, so no second waiter sees the same raise.
    if (!m_ManualReset) m_Set = false;
    return true;
}

}  // namespace tsm
