#pragma once
// The folder-update thread of a program: at intervals it starts a walk of every
// disk folder (or an import of every playlist folder) whose own update settings
// say it is due, and it keeps one live-folder thread running for every folder
// that is updated live. Nothing starts while either program has work queued, nor,
// unless the configuration allows it, while media are being streamed.

#include <atomic>
#include <list>

#include "platform/runtime/Event.h"
#include "platform/runtime/Thread.h"

class CDBCriteriaQueue;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadWatchMutex;
class CThreadWatchFoldersLiveFolder;

class CThreadWatchFolders : public tsm::Thread {
public:
    CThreadWatchFolders(bool serverFlag, CThreadProcessFiles* files, CThreadProcessFolders* folders,
                        CDBCriteriaQueue* criteria, CThreadWatchMutex* watcher);
    ~CThreadWatchFolders() override;

    int Start();
    void Stop();
    void SetQuit();
    void UpdateNow();
    void UpdateAllNow();

    bool IsLiveFolderWatched(long long folderID) const;
    bool StopLiveFolder(long long folderID);

    // The first live pass after the start (5000 ms) and the interval of the
    // periodic passes (60000 ms); tests shorten them.
    static std::atomic<int> s_FirstLivePassMs;
    static std::atomic<int> s_PassIntervalMs;
    // Counts the passes that have ended; for tests.
    static std::atomic<int> s_PassesDone;

protected:
    void Run() override;

private:
    // One pass: the folders due (or all of them on request) when `scheduled`, then the live folders.
    void Pass(bool scheduled);
    // False when busy queues or a stream postponed it.
    bool ProcessFolders(bool all);
    void ProcessFoldersLive();
    bool QueuesBusy();

    const bool m_ServerFlag;
    std::atomic<bool> m_Quit{false};
    CThreadProcessFiles* const m_FileQueue;
    CDBCriteriaQueue* const m_CriteriaQueue;
    CThreadProcessFolders* const m_FolderQueue;
    tsm::Event m_Wake{true, false};
    std::list<CThreadWatchFoldersLiveFolder*> m_LiveFolders;
    CThreadWatchMutex* const m_Watcher;
    std::atomic<bool> m_UpdateAll{false};
};
