/*
 * Remembers recognised records per source under one mutex and hands out copies, so callers never
 * hold a pointer into the map. An entry counts only while its table version and its age both fit.
 * No timer removes stale ones: they stay until a lookup, a new store or a change of lifetime drops
 * them. The times of added rows are kept apart and survive a change of lifetime.
 */
#include "core/Devices/DevicesRecognitionCache.h"

#include <algorithm>
#include <vector>

void CDevicesRecognitionCache::SetLifetime(std::chrono::milliseconds lifetime) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Lifetime = lifetime;
    m_Entries.clear();
}

bool CDevicesRecognitionCache::Enabled() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Lifetime.count() > 0;
}

std::unique_ptr<CDBDevice> CDevicesRecognitionCache::Find(const std::string& source, unsigned long long tableVersion) {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto found = m_Entries.find(source);
    if (found == m_Entries.end()) return nullptr;
    // With a lifetime of 3000 ms an entry aged exactly 3000 ms is already too old.
    if (found->second.tableVersion != tableVersion || Clock::now() - found->second.stored >= m_Lifetime) {
        m_Entries.erase(found);
        return nullptr;
    }
    return std::make_unique<CDBDevice>(found->second.device);
}

void CDevicesRecognitionCache::Store(const std::string& source, const CDBDevice& device,
                                     unsigned long long tableVersion) {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Lifetime.count() <= 0) return;
    const Clock::time_point now = Clock::now();
    if (m_Entries.size() >= kMaxEntries) {
        // Request sources are outside input: a flood of new ones must not grow the map.
        std::vector<std::pair<Clock::time_point, std::string>> ages;
        ages.reserve(m_Entries.size());
        for (const auto& [key, entry] : m_Entries) ages.emplace_back(entry.stored, key);
        std::sort(ages.begin(), ages.end());
        // At 256 entries the 128 stored earliest go, so the sort runs once per many stores.
        for (size_t i = 0; i < ages.size() / 2; ++i) m_Entries.erase(ages[i].second);
    }
    m_Entries.insert_or_assign(source, Entry{device, tableVersion, now});
}

bool CDevicesRecognitionCache::TakeNewRow(int perMinute) {
    std::lock_guard<std::mutex> guard(m_Lock);
    const Clock::time_point now = Clock::now();
    while (!m_NewRows.empty() && now - m_NewRows.front() >= std::chrono::minutes(1)) m_NewRows.pop_front();
    // A refused call is not recorded and so does not lengthen the wait.
    if (static_cast<int>(m_NewRows.size()) >= perMinute) return false;
    m_NewRows.push_back(now);
    return true;
}
