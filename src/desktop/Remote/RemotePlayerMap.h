#pragma once
// The application's remote-player threads by renderer id. The map owns them: a
// stop asks every thread to end, and the end of the program waits for them (with a
// time limit) before the database connections they use are released.

#include <cstdint>
#include <map>
#include <memory>

class CThreadRemotePlayer;

class CRemotePlayerMap {
public:
    CRemotePlayerMap();
    ~CRemotePlayerMap();

    bool Has(int64_t deviceID) const { return m_Threads.count(deviceID) != 0; }
    // The thread of that renderer, or null with a WARNING line.
    CThreadRemotePlayer* Get(int64_t deviceID) const;
    // Enters a thread under its own device id, replacing (and ending) an earlier
    // one; null changes nothing.
    void Add(std::unique_ptr<CThreadRemotePlayer> thread);
    // Asks every thread to end; they stay in the map until JoinAll.
    void RequestStopAll();
    // Waits until every thread has ended, at most the time in all; true when all
    // did. A thread still running then is left to end on its own and forgotten.
    bool JoinAll(int timeoutMs);
    size_t Size() const { return m_Threads.size(); }

private:
    std::map<int64_t, std::unique_ptr<CThreadRemotePlayer>> m_Threads;
};
