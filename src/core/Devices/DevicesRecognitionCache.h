#pragma once
// What renderer recognition remembers between requests: the record recognised
// for each request source (addresses and identifying headers) for a few seconds,
// as long as the Devices table has not changed since, and how many rows it added
// in the last minute. Shared by every HTTP thread; one lock guards it.

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/Records/DBQueueRecords.h"

class CDevicesRecognitionCache {
public:
    using Clock = std::chrono::steady_clock;

    // Sources remembered at most; past that the oldest half is forgotten.
    static constexpr size_t kMaxEntries = 256;

    void SetLifetime(std::chrono::milliseconds lifetime);
    bool Enabled() const;

    // A copy of the record remembered for the source, when it is younger than the
    // lifetime and was recognised while the table stood at `tableVersion`.
    std::unique_ptr<CDBDevice> Find(const std::string& source, unsigned long long tableVersion);
    void Store(const std::string& source, const CDBDevice& device, unsigned long long tableVersion);

    // True, and counted, while fewer than `perMinute` rows were added in the last minute.
    bool TakeNewRow(int perMinute);

private:
    struct Entry {
        CDBDevice device;
        unsigned long long tableVersion;
        Clock::time_point stored;
    };

    mutable std::mutex m_Lock;
    std::chrono::milliseconds m_Lifetime{3000};
    std::unordered_map<std::string, Entry> m_Entries;
    std::deque<Clock::time_point> m_NewRows;
};
