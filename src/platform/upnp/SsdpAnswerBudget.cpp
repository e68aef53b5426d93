/*
 * Grants answers per address from a fixed one-second window, under one lock for all callers. Take
 * opens the address's window or restarts it when a second has passed, then hands out what is left
 * of it.
 */
#include "platform/upnp/SsdpAnswerBudget.h"

#include <algorithm>
#include <iterator>

namespace tsm::upnp {

SsdpAnswerBudget& SsdpAnswerBudget::Shared() {
    static SsdpAnswerBudget budget;
    return budget;
}

int SsdpAnswerBudget::Take(const std::string& address, int wanted, Clock::time_point now, bool* firstRefusal) {
    if (firstRefusal) *firstRefusal = false;
    if (wanted <= 0) return 0;
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto second = std::chrono::seconds(1);
    auto found = m_Windows.find(address);
    if (found == m_Windows.end()) {
        if (m_Windows.size() >= kMaxSenders) {
            for (auto it = m_Windows.begin(); it != m_Windows.end();)
                it = now - it->second.start >= second ? m_Windows.erase(it) : std::next(it);
            // A full table refuses here without setting firstRefusal.
            if (m_Windows.size() >= kMaxSenders) return 0;
        }
        found = m_Windows.emplace(address, Window{now, 0, false}).first;
    }
    Window& window = found->second;
    if (now - window.start >= second) window = Window{now, 0, false};
    // With 48 a second and 40 used, a wish for 12 gets 8; the next gets 0.
    const int granted = std::min(wanted, m_PerSecond - window.used);
    window.used += granted;
    if (granted < wanted && !window.refused) {
        window.refused = true;
        if (firstRefusal) *firstRefusal = true;
    }
    return granted;
}

}  // namespace tsm::upnp
