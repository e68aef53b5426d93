#pragma once
// One live folder: a walk when the thread starts, then a walk shortly after each
// change on disk. A burst of changes settles during a pause of 1.5 to 3.5 s before
// the walk; a change while this program's walk of the folder runs asks that walk
// for one more pass instead of starting another; a walk the other program runs
// is left to it. A thread of its own that deletes itself once asked to quit.

#include <atomic>
#include <memory>

#include "core/Library/Intake/DetachedThread.h"
#include "core/Library/Intake/FolderChangeWatcher.h"

class CDBCriteriaQueue;
class CDBItemFolder;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadWatchMutex;

class CThreadWatchFoldersLiveFolder : public CDetachedThread {
public:
    CThreadWatchFoldersLiveFolder(bool serverFlag, long long folderID, CThreadProcessFiles* files,
                                  CThreadProcessFolders* folders, CDBCriteriaQueue* criteria,
                                  CThreadWatchMutex* watcher);
    ~CThreadWatchFoldersLiveFolder() override;

    int Start();
    void Stop();
    void SetQuit();
    long long GetFolderId() const { return m_FolderID; }

    // The settling pause before a walk: the least and the spread (1500 and 2000 ms);
    // tests shorten them.
    static std::atomic<int> s_SettleMinMs;
    static std::atomic<int> s_SettleSpreadMs;
    // Live folders whose threads have not yet ended (for the program's stop and tests).
    static int RunningCount();
    // Whether the thread of the live folder at that address has not yet ended; the
    // object is looked for by its address, never touched, as it may be gone.
    static bool IsRunning(const CThreadWatchFoldersLiveFolder* live);

protected:
    void Run() override;

private:
    void StartWalk(const CDBItemFolder& folder);
    // True when this program's walk of the folder takes the change as one more pass;
    // false when none runs (any ending one waited for) or when asked to quit meanwhile.
    bool PassOfRunningWalk();
    // Sleeps through the settling pause; false when asked to quit meanwhile.
    bool Settle(int pauseMs);

    const bool m_ServerFlag;
    std::atomic<bool> m_Quit{false};
    CThreadProcessFiles* const m_FileQueue;
    CDBCriteriaQueue* const m_CriteriaQueue;
    CThreadProcessFolders* const m_FolderQueue;
    CThreadWatchMutex* const m_Watcher;
    const long long m_FolderID;
    CFolderChangeWatcher m_Changes;  // also carries the quit request
};
