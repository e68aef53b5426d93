#include "core/Library/Intake/ThreadWatchFoldersLiveFolder.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Intake/DirectoryListing.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/ThreadAddFolder.h"
#include "core/Library/Intake/ThreadProcessFiles.h"

std::atomic<int> CThreadWatchFoldersLiveFolder::s_SettleMinMs{1500};
std::atomic<int> CThreadWatchFoldersLiveFolder::s_SettleSpreadMs{2000};

namespace {

// How often the end of a walk past its last pass is looked for.
constexpr int kEndingWalkPollMs = 50;

std::mutex s_RunningLock;
std::unordered_set<const CThreadWatchFoldersLiveFolder*> s_Running;

}  // namespace

bool CThreadWatchFoldersLiveFolder::Settle(int pauseMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        // Changes during the pause are part of the same burst: the walk will see them.
        if (m_Changes.Wait(static_cast<int>(left.count())) == CFolderChangeWatcher::kQuit) return false;
    }
}

int CThreadWatchFoldersLiveFolder::RunningCount() {
    std::lock_guard<std::mutex> guard(s_RunningLock);
    return static_cast<int>(s_Running.size());
}

bool CThreadWatchFoldersLiveFolder::IsRunning(const CThreadWatchFoldersLiveFolder* live) {
    std::lock_guard<std::mutex> guard(s_RunningLock);
    return s_Running.count(live) > 0;
}

CThreadWatchFoldersLiveFolder::CThreadWatchFoldersLiveFolder(bool serverFlag, long long folderID,
                                                             CThreadProcessFiles* files, CThreadProcessFolders* folders,
                                                             CDBCriteriaQueue* criteria, CThreadWatchMutex* watcher)
    : m_ServerFlag(serverFlag),
      m_FileQueue(files),
      m_CriteriaQueue(criteria),
      m_FolderQueue(folders),
      m_Watcher(watcher),
      m_FolderID(folderID) {
    std::lock_guard<std::mutex> guard(s_RunningLock);
    s_Running.insert(this);
}

CThreadWatchFoldersLiveFolder::~CThreadWatchFoldersLiveFolder() {
    if (WasStarted()) {
        CDB::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
    }
    std::lock_guard<std::mutex> guard(s_RunningLock);
    s_Running.erase(this);
}

int CThreadWatchFoldersLiveFolder::Start() {
    LIB_LOG(FINEST, "CThreadWatchFoldersLiveFolder::Start", "Started live folder update thread");
    return StartDetached();
}

void CThreadWatchFoldersLiveFolder::Stop() {
    LIB_LOG(FINEST, "CThreadWatchFoldersLiveFolder::Stop", "Stopped live folder update thread");
    SetQuit();
}

void CThreadWatchFoldersLiveFolder::SetQuit() {
    m_Quit.store(true);
    m_Changes.Quit();
}

void CThreadWatchFoldersLiveFolder::StartWalk(const CDBItemFolder& folder) {
    CDBUpdateFolderSettings settings;
    CDBConfig::GetDB(m_ServerFlag, false)->GetUpdateFolderSettings(settings);
    auto* walk =
        new CThreadAddFolder(folder.Path, folder.FileExtensions, m_FolderID, m_ServerFlag, false, m_FileQueue,
                             m_FolderQueue, m_CriteriaQueue, m_Watcher, true, settings, folder.ProcessSubfolders);
    if (walk->Start() != 0) delete walk;
}

bool CThreadWatchFoldersLiveFolder::PassOfRunningWalk() {
    while (m_FileQueue->IsFolderThreadRunning(m_FolderID)) {
        if (m_FileQueue->RerunFolderThread(m_FolderID)) return true;
        // Past its last pass, the walk is ending: what it listed may predate the change,
        // and it still holds the folder's processing row, which would pass for another
        // program's walk. Once it has ended, the change has a walk of its own.
        if (m_Changes.Wait(kEndingWalkPollMs) == CFolderChangeWatcher::kQuit) return false;
    }
    return false;
}

void CThreadWatchFoldersLiveFolder::Run() {
    LIB_LOG(FINEST, "CThreadWatchFoldersLiveFolder::Run", "Running live folder update thread");
    std::unique_ptr<CDBItemFolder> folder;
    if (!CDB::GetDB(m_ServerFlag)->GetItemFolder(m_FolderID, folder, false, nullptr) || !folder) {
        LIB_LOG(SEVERE, "CThreadWatchFoldersLiveFolder::Run", "Folder not found: %lld", m_FolderID);
        // Nothing to watch; stays stoppable until the next live pass stops it.
        while (m_Changes.Wait(-1) != CFolderChangeWatcher::kQuit) {
        }
        LIB_LOG(FINEST, "CThreadWatchFoldersLiveFolder::Run", "Live folder update thread signalled to quit");
        return;
    }
    const char* path = folder->Path.c_str();
    LIB_LOG(INFO, "CThreadWatchFoldersLiveFolder::Run", "Starting to check: %s", path);
    if (!m_Quit.load()) StartWalk(*folder);

    LIB_LOG(INFO, "CThreadWatchFoldersLiveFolder::Run", "Watching: %s", path);
    if (!m_Changes.Open(SplitFolderPaths(folder->Path)))
        LIB_LOG(SEVERE, "CThreadWatchFoldersLiveFolder::Run", "Unable to watch: %s", path);
    std::mt19937 random(std::random_device{}());
    while (!m_Quit.load()) {
        const CFolderChangeWatcher::Result result = m_Changes.Wait(-1);
        if (result == CFolderChangeWatcher::kQuit) {
            LIB_LOG(INFO, "CThreadWatchFoldersLiveFolder::Run", "Signalled to quit: %s", path);
            break;
        }
        if (result != CFolderChangeWatcher::kChanged) continue;
        LIB_LOG(INFO, "CThreadWatchFoldersLiveFolder::Run", "Change detected: %lld, %s", m_FolderID, path);
        if (PassOfRunningWalk()) {
            LIB_LOG(INFO, "CThreadWatchFoldersLiveFolder::Run", "Folder %lld is already being processed", m_FolderID);
        } else if (m_Quit.load()) {
            LIB_LOG(INFO, "CThreadWatchFoldersLiveFolder::Run", "Signalled to quit: %s", path);
            break;
        } else if (CDBHelper::GetDB(m_ServerFlag)->IsFolderProcessing(m_FolderID)) {
            LIB_LOG(INFO, "CThreadWatchFoldersLiveFolder::Run",
                    "Folder %lld is already being processed by another instance", m_FolderID);
        } else {
            // Let a burst of changes (a copy of many files) settle before one walk.
            const int spread = std::max(1, s_SettleSpreadMs.load());
            const int pause = s_SettleMinMs.load() + static_cast<int>(random() % static_cast<unsigned>(spread));
            if (!Settle(pause)) break;
            // Forgotten before the walk starts, never after: a change made once the walk
            // has passed its place must wake the next wait, which asks the walk for one
            // more pass.
            m_Changes.Rearm();
            if (!m_Quit.load()) StartWalk(*folder);
        }
    }
    LIB_LOG(INFO, "CThreadWatchFoldersLiveFolder::Run", "Stopped watching: %s", path);
    LIB_LOG(FINEST, "CThreadWatchFoldersLiveFolder::Run", "Live folder update thread signalled to quit");
}
