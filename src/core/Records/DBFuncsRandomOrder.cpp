/*
 * Keeps one multiplier and one time stamp per folder id in two maps, both guarded by one mutex.
 * GetRandomSeed supplies the number for the SQL order, while the refresh and draw functions
 * replace it. Each public function takes the lock itself, and the mutex is not recursive, so none
 * of them may call another while holding it.
 */
#include "core/Records/DBFuncsRandomOrder.h"

#include <cstdlib>

std::mutex CDBFuncsRandomOrder::s_RandomLock;
std::map<long long, long long> CDBFuncsRandomOrder::s_RandomSeeds;
std::map<long long, uint64_t> CDBFuncsRandomOrder::s_RandomSeedTimes;

namespace {
constexpr uint64_t kRedrawAfterMs = 20000;
// Must equal the number written into the ORDER BY text in CDBFuncsSort; draws are reduced to 0 to
// 100342 with it.
constexpr long long kModulus = 100343;  // the modulus of the random ORDER BY
}  // namespace

long long CDBFuncsRandomOrder::GetRandomSeed(long long folderId) {
    std::lock_guard<std::mutex> guard(s_RandomLock);
    auto found = s_RandomSeeds.find(folderId);
    return found == s_RandomSeeds.end() ? 1 : found->second;
}

bool CDBFuncsRandomOrder::RefreshRandomSeed(long long folderId, uint64_t nowMs) {
    std::lock_guard<std::mutex> guard(s_RandomLock);
    auto time = s_RandomSeedTimes.find(folderId);
    if (time == s_RandomSeedTimes.end()) {
        s_RandomSeedTimes[folderId] = nowMs;
        return false;
    }
    // The distance is taken in either direction, because subtracting a later time from an earlier
    // one would wrap the unsigned value to a huge number. With 50000 noted and 49990 passed in,
    // the result is 10 and nothing is drawn.
    uint64_t elapsed = nowMs > time->second ? nowMs - time->second : time->second - nowMs;
    if (elapsed <= kRedrawAfterMs) return false;
    // rand() is not thread-safe on its own; the lock above serialises it.
    s_RandomSeeds[folderId] = std::rand() % kModulus;
    time->second = nowMs;
    return true;
}

// Leaves the noted time alone, so the 20-second wait of RefreshRandomSeed is not restarted by a
// draw made here.
void CDBFuncsRandomOrder::DrawRandomSeed(long long folderId) {
    std::lock_guard<std::mutex> guard(s_RandomLock);
    s_RandomSeeds[folderId] = std::rand() % kModulus;
}

void CDBFuncsRandomOrder::ClearRandomSeeds() {
    std::lock_guard<std::mutex> guard(s_RandomLock);
    s_RandomSeeds.clear();
    s_RandomSeedTimes.clear();
}
