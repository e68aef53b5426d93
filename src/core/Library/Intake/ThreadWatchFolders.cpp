#include "core/Library/Intake/ThreadWatchFolders.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/PassConnections.h"
#include "core/Library/Intake/ThreadAddFolder.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadWatchFoldersLiveFolder.h"
#include "core/Records/DBItemTypeCodes.h"

std::atomic<int> CThreadWatchFolders::s_FirstLivePassMs{5000};
std::atomic<int> CThreadWatchFolders::s_PassIntervalMs{60000};
std::atomic<int> CThreadWatchFolders::s_PassesDone{0};

namespace {

// How often a stop looks whether the live folders it told have ended.
constexpr auto kStopPoll = std::chrono::milliseconds(5);

}  // namespace

CThreadWatchFolders::CThreadWatchFolders(bool serverFlag, CThreadProcessFiles* files, CThreadProcessFolders* folders,
                                         CDBCriteriaQueue* criteria, CThreadWatchMutex* watcher)
    : m_ServerFlag(serverFlag),
      m_FileQueue(files),
      m_CriteriaQueue(criteria),
      m_FolderQueue(folders),
      m_Watcher(watcher) {}

CThreadWatchFolders::~CThreadWatchFolders() {
    Stop();
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
}

int CThreadWatchFolders::Start() {
    LIB_LOG(FINEST, "CThreadWatchFolders::Start", "Started folder update thread");
    return tsm::Thread::Start() ? 0 : -1;
}

void CThreadWatchFolders::Stop() {
    LIB_LOG(FINEST, "CThreadWatchFolders::Stop", "Stopped folder update thread");
    SetQuit();
    tsm::Thread::Wait();
    // The live folders end on their own; after the request none may be touched again,
    // only looked for by address until it has ended and so can start no more walks.
    for (CThreadWatchFoldersLiveFolder* live : m_LiveFolders) live->SetQuit();
    for (const CThreadWatchFoldersLiveFolder* live : m_LiveFolders)
        while (CThreadWatchFoldersLiveFolder::IsRunning(live)) std::this_thread::sleep_for(kStopPoll);
    m_LiveFolders.clear();
    // The walks and imports this thread, its live folders or a command started were
    // handed the folder queue, which is stopped and freed right after this thread.
    if (m_FileQueue) m_FileQueue->StopWalksAndImports();
}

void CThreadWatchFolders::SetQuit() {
    m_Quit.store(true);
    m_Wake.Set();
}

void CThreadWatchFolders::UpdateNow() { m_Wake.Set(); }

void CThreadWatchFolders::UpdateAllNow() {
    m_UpdateAll.store(true);
    m_Wake.Set();
}

void CThreadWatchFolders::Run() {
    LIB_LOG(FINEST, "CThreadWatchFolders::Run", "Running folder update thread");
    m_Wake.Wait(s_FirstLivePassMs.load());
    // The first pass looks at the live folders only, unless Update All was asked for before it.
    if (!m_Quit.load()) Pass(false);
    while (!m_Quit.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_Wake.Wait(s_PassIntervalMs.load());
        if (!m_Quit.load()) Pass(true);
    }
    LIB_LOG(FINEST, "CThreadWatchFolders::Run", "Folder update thread signalled to quit");
}

void CThreadWatchFolders::Pass(bool scheduled) {
    // Update All is taken before the pass: one asked for during it stays for the next
    // pass, which it starts at once (the live folders' pass lowers the wake event).
    const bool all = m_UpdateAll.exchange(false);
    const bool done = !(scheduled || all) || ProcessFolders(all);
    ProcessFoldersLive();
    ReleasePassConnections();
    if (m_UpdateAll.load()) m_Wake.Set();
    // Busy queues or a stream postpone the pass, not the request: it waits for the next
    // timed pass (not at once: the queues end in their own time).
    if (all && !done) m_UpdateAll.store(true);
    ++s_PassesDone;
}

bool CThreadWatchFolders::QueuesBusy() {
    // Failed rows wait for inspection; they must not hold every later update back.
    CDBHelper* helper = CDBHelper::GetDB(m_ServerFlag);
    return helper->HasItemsToProcess() || helper->HasProcessingFolders();
}

bool CThreadWatchFolders::ProcessFolders(bool all) {
    CDB* db = CDB::GetDB(m_ServerFlag);
    if (QueuesBusy()) return false;
    CDBConfig* config = CDBConfig::GetDB(m_ServerFlag, false);
    if (CDBHelper::GetDB(m_ServerFlag)->IsStreaming(true)) {
        if (!config->GetUpdateFoldersWhileStreaming()) {
            LIB_LOG(INFO, "CThreadWatchFolders::ProcessFolders",
                    "Currently streaming files, so not running folder update");
            return false;
        }
        LIB_LOG(INFO, "CThreadWatchFolders::ProcessFolders", "Currently streaming files and running folder update");
    }
    CDBItemFolderList folders;
    db->GetFoldersToUpdate(folders, false, all);
    LIB_LOG(INFO, "CThreadWatchFolders::ProcessFolders", "Found %d folders to process",
            static_cast<int>(folders.size()));
    if (folders.empty()) return true;
    CDBUpdateFolderSettings settings;
    config->GetUpdateFolderSettings(settings);
    for (const auto& folder : folders) {
        if (folder->Type == kDiskFolder) {
            auto* walk = new CThreadAddFolder(folder->Path, folder->FileExtensions, folder->ID, m_ServerFlag, false,
                                              m_FileQueue, m_FolderQueue, m_CriteriaQueue, m_Watcher, true, settings,
                                              folder->ProcessSubfolders);
            if (walk->Start() != 0) delete walk;
        } else if (folder->Type == kPlaylistFolder) {
            m_FileQueue->GetIntakeSteps()->StartPlaylistImport(folder->Path, folder->ID, m_ServerFlag, m_FileQueue,
                                                               m_FolderQueue, m_CriteriaQueue, m_Watcher, true,
                                                               settings, folder->ExtraData);
        }
    }
    return true;
}

void CThreadWatchFolders::ProcessFoldersLive() {
    if (QueuesBusy()) return;
    CDBItemFolderList folders;
    CDB::GetDB(m_ServerFlag)->GetFoldersToUpdate(folders, true, false);
    LIB_LOG(INFO, "CThreadWatchFolders::ProcessFoldersLive", "Found %d live folders to process",
            static_cast<int>(folders.size()));
    std::list<long long> liveIDs;
    for (const auto& folder : folders) {
        if (!IsLiveFolderWatched(folder->ID)) {
            LIB_LOG(INFO, "CThreadWatchFolders::ProcessFoldersLive", "Adding live folder: %s", folder->Path.c_str());
            auto* live = new CThreadWatchFoldersLiveFolder(m_ServerFlag, folder->ID, m_FileQueue, m_FolderQueue,
                                                           m_CriteriaQueue, m_Watcher);
            if (live->Start() == 0) {
                m_LiveFolders.push_back(live);
            } else {
                delete live;
            }
        }
        liveIDs.push_back(folder->ID);
    }
    m_Wake.Reset();
    for (CThreadWatchFoldersLiveFolder* live : m_LiveFolders) {
        const long long id = live->GetFolderId();
        if (std::find(liveIDs.begin(), liveIDs.end(), id) != liveIDs.end()) continue;
        if (StopLiveFolder(id)) m_Wake.Set();
        break;
    }
}

bool CThreadWatchFolders::IsLiveFolderWatched(long long folderID) const {
    for (const CThreadWatchFoldersLiveFolder* live : m_LiveFolders)
        if (live->GetFolderId() == folderID) return true;
    return false;
}

bool CThreadWatchFolders::StopLiveFolder(long long folderID) {
    for (auto live = m_LiveFolders.begin(); live != m_LiveFolders.end(); ++live) {
        if ((*live)->GetFolderId() != folderID) continue;
        CThreadWatchFoldersLiveFolder* stopping = *live;
        m_LiveFolders.erase(live);
        stopping->Stop();
        return true;
    }
    return false;
}
