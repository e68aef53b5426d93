#pragma once
// Watches the Streaming rows, one per file and renderer being served. Every two
// seconds a pass decides when a file counts as played (its play count rises and
// the folders holding it are announced as changed), hides rows that went quiet,
// deletes rows whose time is up, and asks for the transcode of an abandoned live
// or online stream to stop.
//
// Both programs run one over the same rows. A pass claims all rows in a single
// statement and works only when the claim succeeds, so the two never work the
// rows at once; a claim held far longer than any pass takes was left by a program
// that died in the middle of one, and is taken over.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/runtime/Event.h"
#include "platform/runtime/OleDateTime.h"
#include "platform/runtime/Thread.h"

class CDB;
class CDBHelper;
class CDBStreaming;
class CThreadWatchMutex;
class CTranscodingStopper;

class CThreadStreamingStatus : public tsm::Thread {
public:
    // The stopper may be null: the transcoders then find the stop request in the row.
    CThreadStreamingStatus(bool server, CThreadWatchMutex* watcher, CTranscodingStopper* stopper = nullptr);
    ~CThreadStreamingStatus() override;

    // 0 when the thread runs, -1 when it could not start.
    int Start();
    void SetQuit();
    void Stop();
    bool GetQuitFlag() const { return m_Quit.load(); }

    // Reads the configured play-count percentage (at most 95); Run does it once at its start.
    void LoadPlayCountPercent();
    // One pass on the calling thread; false when there was nothing to do or another pass held the rows.
    bool ProcessStreaming();
    // Records the folders holding the file as changed containers and tells the watcher.
    void UpdatePlayCount(long long fileID);

    // When 0 or more, replaces the two seconds between passes; for tests.
    static std::atomic<int> s_PassIntervalMs;
    // How long a claim may stand before it counts as left by a dead program.
    static constexpr int kStaleClaimSeconds = 60;

protected:
    void Run() override;

private:
    bool Claim(CDBHelper* helper, const tsm::OleDateTime& now);
    void ProcessRow(CDB* db, CDBHelper* helper, const CDBStreaming& row, const tsm::OleDateTime& now);
    void ProcessLiveRow(CDB* db, CDBHelper* helper, const CDBStreaming& row, long long silence, long long limit);
    void ProcessFileRow(CDB* db, CDBHelper* helper, const CDBStreaming& row, const tsm::OleDateTime& now);
    static bool StillTranscoding(CDBHelper* helper, const CDBStreaming& row);
    void CountPlay(CDB* db, long long fileID);

    const bool m_Server;
    CThreadWatchMutex* const m_Watcher;
    CTranscodingStopper* const m_Stopper;
    std::atomic<bool> m_Quit{false};
    std::mutex m_WakeLock;               // guards the making of m_Wake against SetQuit
    std::unique_ptr<tsm::Event> m_Wake;  // made by Run
    int m_Percent = 30;
    std::vector<long long> m_RowsToDelete;  // by the pass under way, at its end
    // When this thread first found the rows claimed by another pass, while they stay claimed.
    bool m_ClaimSeen = false;
    tsm::OleDateTime m_ClaimSeenSince;
};
