/*
 * Takes notices of inserted and changed folders from callers into a list in memory, and has a
 * thread of its own write them to the helper database and then signal the watch mutexes. Adding
 * wakes that thread, which writes the whole list in one pass; stopping joins it, and what is still
 * listed gets written on the way out.
 */
#include "core/Library/Intake/ThreadProcessFolders.h"

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/ThreadWatchMutex.h"

CThreadProcessFolders::CThreadProcessFolders(bool serverFlag, void* /*window*/, CThreadWatchMutex* /*watcher*/)
    : m_ServerFlag(serverFlag) {}

CThreadProcessFolders::~CThreadProcessFolders() {
    Stop();
    // What came after the thread's last pass.
    ProcessFolders();
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
}

int CThreadProcessFolders::Start() {
    LIB_LOG(FINEST, "CThreadProcessFolders::Start", "Started folder queue thread");
    return tsm::Thread::Start() ? 0 : -1;
}

void CThreadProcessFolders::Stop() {
    LIB_LOG(FINEST, "CThreadProcessFolders::Stop", "Stopped folder queue thread");
    SetQuit();
    tsm::Thread::Wait();
}

void CThreadProcessFolders::SetQuit() {
    std::lock_guard<std::mutex> guard(m_QuitLock);
    // The flag goes up before the event: a thread woken by it, or one that has just reset it in
    // GetCount, then sees the quit at its next loop test instead of waiting again.
    m_Quit = true;
    m_Wake.Set();
}

bool CThreadProcessFolders::IsQuitting() {
    std::lock_guard<std::mutex> guard(m_QuitLock);
    return m_Quit;
}

void CThreadProcessFolders::AddFolder(long long folderID, const std::string& title, long long parentID, int type) {
    std::lock_guard<std::mutex> guard(m_ListLock);
    LIB_LOG(FINER, "CThreadProcessFolders::AddFolder", "Adding folder to folder processing queue: %lld, parent: %lld",
            folderID, parentID);
    auto folder = std::make_unique<CDBFolderToProcess>();
    folder->FolderID = folderID;
    folder->Path = title;
    folder->ParentID = parentID;
    folder->ActionType = type;
    m_Pending.push_back(std::move(folder));
    m_Wake.Set();
}

int CThreadProcessFolders::GetCount() {
    std::lock_guard<std::mutex> guard(m_ListLock);
    // Reset under the list lock, which AddFolder also holds while it appends and sets the event,
    // so the wake-up of a new entry can't be lost.
    if (m_Pending.empty()) m_Wake.Reset();
    return static_cast<int>(m_Pending.size());
}

void CThreadProcessFolders::Run() {
    LIB_LOG(FINEST, "CThreadProcessFolders::Run", "Running folder queue thread");
    while (!IsQuitting()) {
        m_Wake.Wait();
        if (GetCount() > 0 && !IsQuitting()) ProcessFolders();
    }
    ProcessFolders();
    LIB_LOG(FINEST, "CThreadProcessFolders::Run", "Folder queue thread signalled to quit");
}

void CThreadProcessFolders::ProcessFolders() {
    bool inserted = false, changed = false;
    {
        std::lock_guard<std::mutex> guard(m_ListLock);
        if (m_Pending.empty()) return;
        CDBHelper* helper = CDBHelper::GetDB(m_ServerFlag);
        for (const auto& folder : m_Pending) {
            // Entries of another action type are dropped with the clear below.
            if (folder->ActionType != kInserted && folder->ActionType != kChanged) continue;
            helper->AddFolderToProcess(folder->FolderID, folder->Path, folder->ParentID, folder->ActionType);
            helper->AddUpdateID(folder->ParentID);
            (folder->ActionType == kInserted ? inserted : changed) = true;
        }
        m_Pending.clear();
    }
    // Signalled after the rows are written and the lock is released, once per kind: three inserts
    // and one change on the server trigger 4 once and 6 once.
    if (inserted) CThreadWatchMutex::TriggerMutex(m_ServerFlag ? 4 : 3);
    if (changed) CThreadWatchMutex::TriggerMutex(m_ServerFlag ? 6 : 5);
}
