#pragma once
// The multipliers behind the random file order of dynamic folders. Browsing a
// dynamic folder draws a new multiplier at most every 20 seconds, so a renderer
// paging through it within that time sees one stable order.

#include <cstdint>
#include <map>
#include <mutex>

class CDBFuncsRandomOrder {
public:
    // The folder's multiplier; 1 for a folder never browsed.
    static long long GetRandomSeed(long long folderId);

    // Called when a dynamic folder is listed, with the tick count of now. The first
    // call only notes the time; a later call more than 20000 ms after the last draw
    // draws a new multiplier and returns true, and the caller then reports the folder
    // as changed so renderers reload it.
    static bool RefreshRandomSeed(long long folderId, uint64_t nowMs);

    // The desktop's list draws a new multiplier every time it shows a dynamic folder.
    static void DrawRandomSeed(long long folderId);

    static void ClearRandomSeeds();

private:
    static std::mutex s_RandomLock;  // browse requests of many renderers come in at once
    static std::map<long long, long long> s_RandomSeeds;
    static std::map<long long, uint64_t> s_RandomSeedTimes;
};
