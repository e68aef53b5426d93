#pragma once
// The folder progress queue of a program: scanning threads hand it folders that
// were stored (type 1) or changed or deleted (type 2); its thread writes them into
// the helper database's FoldersToProcess table, records each parent as a changed
// container, and raises one signal for the inserted and one for the changed
// folders, which the desktop program's folder tree answers.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Thread.h"

class CThreadWatchMutex;

class CThreadProcessFolders : public tsm::Thread {
public:
    static constexpr int kInserted = 1;
    static constexpr int kChanged = 2;

    // The window and the watcher are taken as the owners pass them, and not used.
    CThreadProcessFolders(bool serverFlag, void* window, CThreadWatchMutex* watcher);
    ~CThreadProcessFolders() override;

    int Start();
    void Stop();
    void SetQuit();
    bool IsQuitting();

    void AddFolder(long long folderID, const std::string& title, long long parentID, int type);
    int GetCount();

protected:
    void Run() override;

private:
    void ProcessFolders();

    const bool m_ServerFlag;
    std::mutex m_ListLock;
    std::mutex m_QuitLock;
    std::vector<std::unique_ptr<CDBFolderToProcess>> m_Pending;
    tsm::Event m_Wake{true, false};
    bool m_Quit = false;
};
