#include "core/Library/Intake/ThreadProcessFiles.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/LibrarySettings.h"
#include "core/Library/Intake/ThreadAddFolder.h"
#include "core/Library/Intake/ThreadProcessFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "platform/runtime/FileTime.h"
#include "platform/runtime/PathUtil.h"

std::atomic<int> CThreadProcessFiles::s_PassPauseMs{-1};

namespace {

constexpr int kStatusVideo = 2, kStatusMusic = 3, kStatusPhoto = 4, kStatusFailed = 6;
// How often the limits are looked at again while the pool is full: rows the other
// program analyses, and walks that stop counting, end without telling this queue.
constexpr int kFullPoolPollMs = 50;
// How often a stop looks whether the walks it told have ended.
constexpr int kStopPollMs = 5;
// How often an idle queue looks at its table: the other program (the desktop,
// tsm-add-folder) queues files there without a signal that reaches this one.
constexpr int kIdleLookMs = 1000;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

CThreadProcessFiles::CThreadProcessFiles(bool serverFlag, CThreadTranscoders* transcoders, CDevices* devices)
    : m_ServerFlag(serverFlag), m_Transcoders(transcoders), m_Devices(devices), m_Steps(CIntakeSteps::None()) {
    const CLibrarySettings settings = CLibrarySettings::Load();
    m_PauseMs = settings.FileQueuePauseMs;
    m_StartsPerPass = settings.FileQueueStartsPerPass;
    m_VideosAtOnce = settings.VideoSlots();
    settings.ApplyToAnalysis();
}

CThreadProcessFiles::~CThreadProcessFiles() {
    size_t folders, items;
    {
        std::lock_guard<std::mutex> guard(m_PendingLock);
        folders = m_PendingFolders.size();
        items = m_PendingItems.size();
    }
    if (folders > 0) {
        LIB_LOG(INFO, "CThreadProcessFiles::~CThreadProcessFiles", "Not all folders were flushed! Left: %d",
                static_cast<int>(folders));
        Flush();
    }
    if (items > 0) {
        LIB_LOG(INFO, "CThreadProcessFiles::~CThreadProcessFiles", "Not all items were flushed! Left: %d",
                static_cast<int>(items));
        Flush();
    }
    Stop();
    {
        std::lock_guard<std::mutex> guard(m_PendingLock);
        if (!m_PendingFolders.empty())
            LIB_LOG(SEVERE, "CThreadProcessFiles::~CThreadProcessFiles", "Not all folders were flushed! Left: %d",
                    static_cast<int>(m_PendingFolders.size()));
        if (!m_PendingItems.empty())
            LIB_LOG(SEVERE, "CThreadProcessFiles::~CThreadProcessFiles", "Not all items were flushed! Left: %d",
                    static_cast<int>(m_PendingItems.size()));
    }
    WaitForRegisteredThreads();
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
}

void CThreadProcessFiles::SetIntakeSteps(CIntakeSteps* steps) { m_Steps = steps ? steps : CIntakeSteps::None(); }

int CThreadProcessFiles::Start() {
    LIB_LOG(FINEST, "CThreadProcessFiles::Start", "Started file queue thread");
    return tsm::Thread::Start() ? 0 : -1;
}

void CThreadProcessFiles::Stop() {
    LIB_LOG(FINEST, "CThreadProcessFiles::Stop", "Stopped file queue thread");
    SetQuit();
    tsm::Thread::Wait();
}

void CThreadProcessFiles::SetQuit() {
    std::lock_guard<std::mutex> guard(m_QuitLock);
    m_Quit = true;
    m_Wake.Set();
    m_Progress.Set();
}

bool CThreadProcessFiles::IsQuitting() {
    std::lock_guard<std::mutex> guard(m_QuitLock);
    return m_Quit;
}

void CThreadProcessFiles::AddItem(long long itemID, const std::string& path, int itemType, int itemSubtype,
                                  long long duration, bool maintain, const CDBUpdateFolderSettings& settings) {
    std::lock_guard<std::mutex> guard(m_PendingLock);
    LIB_LOG(FINER, "CThreadProcessFiles::AddItem", "Adding item (%d) to processing queue: %lld: %s", itemType, itemID,
            path.c_str());
    auto item = std::make_unique<CDBItemToProcess>();
    item->ItemID = itemID;
    item->ItemType = itemType;
    item->ItemSubtype = itemSubtype;
    item->Path = path;
    item->Duration = duration;
    item->IsMaintain = maintain;
    item->Settings = settings;
    m_PendingItems.push_back(std::move(item));
    m_Wake.Set();
    m_Progress.Set();
}

void CThreadProcessFiles::AddFolder(long long folderID, const std::string& path, int fileCount, long long parentID,
                                    int actionType) {
    std::lock_guard<std::mutex> guard(m_PendingLock);
    LIB_LOG(FINER, "CThreadProcessFiles::AddFolder", "Adding folder to processing queue: %lld: %s", folderID,
            path.c_str());
    if (CDBHelper::GetDB(m_ServerFlag)->IsFolderProcessing(folderID)) {
        LIB_LOG(INFO, "CThreadProcessFiles::AddFolder", "Folder is already in database queue: %lld", folderID);
        return;
    }
    auto folder = std::make_unique<CDBFolderToProcess>();
    folder->FolderID = folderID;
    folder->Path = path;
    folder->FileCount = fileCount;
    folder->ParentID = parentID;
    folder->ActionType = actionType;
    m_PendingFolders.push_back(std::move(folder));
    m_Wake.Set();
    m_Progress.Set();
}

void CThreadProcessFiles::SetFolderFileCount(long long folderID, int count) {
    CDBHelper::GetDB(m_ServerFlag)->SetFolderFileCount(folderID, count);
}

void CThreadProcessFiles::Run() {
    LIB_LOG(FINEST, "CThreadProcessFiles::Run", "Running file queue thread");
    RequeueUnanalysedFiles();
    if (CDBHelper::GetDB(m_ServerFlag)->HasItemsToProcess()) m_Wake.Set();
    while (!IsQuitting()) {
        const int pauseMs = s_PassPauseMs.load() >= 0 ? s_PassPauseMs.load() : m_PauseMs;
        Sleep(pauseMs);
        m_Wake.Wait(kIdleLookMs);
        Flush();
        if (HasQueuedItems() && !IsQuitting() && ProcessFiles() == 0 && pauseMs < kFullPoolPollMs) {
            // A shorter pause than the poll would look at a full pool over and over,
            // taking the helper database from the workers: the next pass waits for
            // a worker to end or an add instead, or for the poll's time.
            m_Progress.Wait(kFullPoolPollMs - pauseMs);
        }
    }
    Flush();
    LIB_LOG(FINEST, "CThreadProcessFiles::Run", "File queue thread signalled to quit");
    StopPlaylistThreads(0);
    StopFolderThreads(0);
    StopProcessFilesThreads();
    LIB_LOG(FINEST, "CThreadProcessFiles::Run", "File queue thread after stopping folder and file threads");
}

void CThreadProcessFiles::RequeueUnanalysedFiles() {
    // A file is stored by one database and queued by another: a program killed
    // between the two, or before it wrote what it was handed, leaves files that no
    // queue row will ever analyse. Only the analysis fills in DateModified.
    CDB* db = CDB::GetDB(m_ServerFlag);
    CDBHelper* helper = CDBHelper::GetDB(m_ServerFlag);
    struct Lost {
        long long id;
        std::string path;
        int type, subtype;
        long long duration;
    };
    std::vector<Lost> lost;
    {
        tsm::db::Statement read(db->GetConnection(),
                                "SELECT ID, Path, Type, Subtype, Duration FROM Files WHERE (DateModified IS NULL OR "
                                "DateModified=0) AND DateAdded<?1");
        read.BindInt64(1, tsm::FileTimeNow());
        while (read.StepRow()) lost.push_back({read.Int64(0), read.Text(1), read.Int(2), read.Int(3), read.Int64(4)});
    }
    if (lost.empty()) return;
    CDBUpdateFolderSettings settings;
    CDBConfig::GetDB(m_ServerFlag, false)->GetUpdateFolderSettings(settings);
    int queued = 0;
    for (const Lost& file : lost) {
        std::string path;
        int type = 0, subtype = 0;
        long long duration = 0;
        if (helper->GetItemToProcessInfo(file.id, path, type, subtype, duration)) continue;  // queued already
        if (!tsm::path::IsRegularFile(file.path)) continue;  // not a file of a disk folder
        AddItem(file.id, file.path, file.type, file.subtype, file.duration, false, settings);
        ++queued;
    }
    if (queued > 0)
        LIB_LOG(INFO, "CThreadProcessFiles::RequeueUnanalysedFiles", "Queued %d files whose analysis was lost", queued);
}

void CThreadProcessFiles::Flush() {
    CDBHelper* helper = CDBHelper::GetDB(m_ServerFlag);
    std::vector<std::unique_ptr<CDBFolderToProcess>> folders;
    std::vector<std::unique_ptr<CDBItemToProcess>> items;
    {
        std::lock_guard<std::mutex> guard(m_PendingLock);
        folders.swap(m_PendingFolders);
        items.swap(m_PendingItems);
        m_Writing += folders.size() + items.size();
    }
    // Folders first: a walk's row must stand before the files it found are counted.
    // One transaction for the lot instead of a commit per row.
    if (folders.empty() && items.empty()) return;
    const bool transaction = helper->BeginTransaction();
    for (const auto& folder : folders) helper->AddItemToProcessed(*folder);
    for (const auto& item : items) helper->AddItemToProcessed(*item);
    if (transaction) helper->EndTransaction();
    m_Writing -= folders.size() + items.size();
}

void CThreadProcessFiles::FlushPending() {
    Flush();
    for (int waited = 0; m_Writing.load() > 0 && waited < 10000; ++waited) Sleep(1);
}

bool CThreadProcessFiles::HasQueuedItems() {
    const bool queued = CDBHelper::GetDB(m_ServerFlag)->HasItemsToProcess();
    if (!queued) {
        // Under the pending lock: an add that comes after the look keeps the event set.
        std::lock_guard<std::mutex> guard(m_PendingLock);
        if (m_PendingItems.empty() && m_PendingFolders.empty()) m_Wake.Reset();
    }
    return queued;
}

int CThreadProcessFiles::ProcessFiles() {
    CDBHelper* helper = CDBHelper::GetDB(m_ServerFlag);
    int started = 0;
    for (bool more = true; more && started < m_StartsPerPass && !IsQuitting(); ++started) {
        const StartResult result = StartOneFile(helper);
        if (result == StartResult::None) break;
        more = result == StartResult::StartedMore;
    }
    return started;
}

CThreadProcessFiles::StartResult CThreadProcessFiles::StartOneFile(CDBHelper* helper) {
    int total = 0, counting = 0;
    helper->GetProcessingProgress(total, counting);
    if (counting > 0) return StartResult::None;
    int video = 0, music = 0, photo = 0;
    helper->GetProcessingCounts(video, music, photo);
    const bool otherRoom = music + photo < kMaxMusicAndPhoto;
    int onlyType = 0, otherThanType = 0;
    if (m_VideosAtOnce == 0) {
        if (video > 0 || !otherRoom) return StartResult::None;
    } else {
        // Videos have slots of their own: a full kind lets the first waiting row of
        // the other kinds go ahead of it.
        const bool videoRoom = video < m_VideosAtOnce;
        if (!videoRoom && !otherRoom) return StartResult::None;
        if (!videoRoom) otherThanType = kVideo;
        if (!otherRoom) onlyType = kVideo;
    }

    std::unique_ptr<CDBItemToProcess> item;
    helper->GetNextFileToProcess(item, m_ServerFlag ? 1 : 2, onlyType, otherThanType);
    if (!item) return StartResult::None;
    int status;
    switch (item->ItemType) {
        case 11:
            status = kStatusVideo;
            break;
        case 10:
            status = kStatusMusic;
            break;
        case 12:
            status = kStatusPhoto;
            break;
        default:
            // No worker knows what to do with it; claimed for ever it would block nothing
            // but stay invisible, so it is marked failed where the status view shows it.
            LIB_LOG(SEVERE, "CThreadProcessFiles::ProcessFiles", "Unknown item type %d: %lld", item->ItemType,
                    item->ItemID);
            helper->SetFileProcessed(item->ItemID, "", 0, kStatusFailed);
            return StartResult::StartedMore;
    }
    helper->SetFileProcessed(item->ItemID, "", 0, status);
    auto* worker = new CThreadProcessFile(m_ServerFlag, item->ItemID, status, this, item->IsMaintain, item->Settings,
                                          m_Transcoders, m_Devices);
    if (worker->Start() != 0) {
        LIB_LOG(SEVERE, "CThreadProcessFiles::ProcessFiles", "Failed to start file processing thread!");
        delete worker;
        return StartResult::None;
    }
    // A video runs alone unless videos have slots: nothing more starts in this pass.
    return status != kStatusVideo || m_VideosAtOnce > 0 ? StartResult::StartedMore : StartResult::StartedLast;
}

void CThreadProcessFiles::AddFolderThread(CThreadAddFolder* thread) {
    std::lock_guard<std::mutex> guard(m_FolderThreadsLock);
    m_FolderThreads.push_back(thread);
}

void CThreadProcessFiles::RemoveFolderThread(CThreadAddFolder* thread) {
    std::lock_guard<std::mutex> guard(m_FolderThreadsLock);
    m_FolderThreads.remove(thread);
}

void CThreadProcessFiles::AddFileThread(CThreadProcessFile* thread) {
    std::lock_guard<std::mutex> guard(m_FileThreadsLock);
    m_FileThreads.push_back(thread);
}

void CThreadProcessFiles::RemoveFileThread(CThreadProcessFile* thread) {
    {
        std::lock_guard<std::mutex> guard(m_FileThreadsLock);
        m_FileThreads.remove(thread);
    }
    m_Progress.Set();
}

void CThreadProcessFiles::AddPlaylistThread(CPlaylistImportThread* thread) {
    std::lock_guard<std::mutex> guard(m_PlaylistThreadsLock);
    m_PlaylistThreads.push_back(thread);
}

void CThreadProcessFiles::RemovePlaylistThread(CPlaylistImportThread* thread) {
    std::lock_guard<std::mutex> guard(m_PlaylistThreadsLock);
    m_PlaylistThreads.remove(thread);
}

bool CThreadProcessFiles::IsFolderThreadRunning(long long folderID) {
    std::lock_guard<std::mutex> guard(m_FolderThreadsLock);
    for (CThreadAddFolder* thread : m_FolderThreads)
        if (thread->GetFolderID() == folderID) return true;
    return false;
}

bool CThreadProcessFiles::RerunFolderThread(long long folderID) {
    std::lock_guard<std::mutex> guard(m_FolderThreadsLock);
    bool taken = false;
    for (CThreadAddFolder* thread : m_FolderThreads)
        if (thread->GetFolderID() == folderID && thread->SetRunAgain()) taken = true;
    return taken;
}

bool CThreadProcessFiles::EndFolderPasses(CThreadAddFolder* thread) {
    std::lock_guard<std::mutex> guard(m_FolderThreadsLock);
    return thread->EndPasses();
}

void CThreadProcessFiles::StopFolderThreads(long long folderID) {
    // The walks are told under the registry's lock and waited for outside it: a walk
    // takes that lock to end its last pass (EndFolderPasses) and to leave the
    // registry, so a wait that held it would keep the walk, and the stop with it,
    // for the whole wait. A walk is done when it has left the registry; its object
    // is gone by then, so it is looked for by its address, never touched.
    std::vector<const CThreadAddFolder*> told;
    {
        std::lock_guard<std::mutex> guard(m_FolderThreadsLock);
        for (CThreadAddFolder* thread : m_FolderThreads) {
            if (folderID != 0 && thread->GetFolderID() != folderID) continue;
            thread->SetQuit();
            told.push_back(thread);
            if (folderID > 0) break;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_FolderThreadsLock);
            told.erase(std::remove_if(told.begin(), told.end(),
                                      [this](const CThreadAddFolder* thread) {
                                          return std::find(m_FolderThreads.begin(), m_FolderThreads.end(), thread) ==
                                                 m_FolderThreads.end();
                                      }),
                       told.end());
        }
        if (told.empty() || std::chrono::steady_clock::now() >= deadline) return;
        Sleep(kStopPollMs);
    }
}

void CThreadProcessFiles::StopPlaylistThreads(long long folderID) {
    std::lock_guard<std::mutex> guard(m_PlaylistThreadsLock);
    for (CPlaylistImportThread* thread : m_PlaylistThreads) {
        if (folderID != 0 && thread->GetFolderID() != folderID) continue;
        thread->SetQuit();
        thread->WaitDone(kStopWaitMs);
        if (folderID > 0) break;
    }
}

void CThreadProcessFiles::StopWalksAndImports() {
    // A walk may start an import and an import a walk while they are being stopped:
    // the stop goes round until neither list holds anything.
    for (bool logged = false;; Sleep(kStopPollMs)) {
        size_t running = GetFolderThreadCount();
        {
            std::lock_guard<std::mutex> guard(m_PlaylistThreadsLock);
            running += m_PlaylistThreads.size();
        }
        if (running == 0) return;
        if (!logged)
            LIB_LOG(INFO, "CThreadProcessFiles::StopWalksAndImports",
                    "Stopping %d walks and imports and waiting for them to end", static_cast<int>(running));
        logged = true;
        StopFolderThreads(0);
        StopPlaylistThreads(0);
    }
}

void CThreadProcessFiles::StopProcessFilesThreads() {
    LIB_LOG(FINEST, "CThreadProcessFiles::StopProcessFilesThreads", "Starting to stop file processing threads");
    for (int attempts = 0;;) {
        {
            std::lock_guard<std::mutex> guard(m_FileThreadsLock);
            if (m_FileThreads.empty()) break;
            for (CThreadProcessFile* thread : m_FileThreads)
                if (!thread->IsQuitting()) thread->SetQuit();
        }
        Sleep(50);
        if (++attempts > 10000) break;
        LIB_LOG(FINEST, "CThreadProcessFiles::StopProcessFilesThreads", "Attempt to stop file processing threads: %d",
                attempts);
    }
    LIB_LOG(FINEST, "CThreadProcessFiles::StopProcessFilesThreads", "Ended stopping file processing threads");
}

size_t CThreadProcessFiles::GetFileThreadCount() {
    std::lock_guard<std::mutex> guard(m_FileThreadsLock);
    return m_FileThreads.size();
}

size_t CThreadProcessFiles::GetPendingCount() {
    std::lock_guard<std::mutex> guard(m_PendingLock);
    return m_PendingItems.size() + m_PendingFolders.size() + m_Writing.load();
}

size_t CThreadProcessFiles::GetFolderThreadCount() {
    std::lock_guard<std::mutex> guard(m_FolderThreadsLock);
    return m_FolderThreads.size();
}

void CThreadProcessFiles::WaitForRegisteredThreads() {
    for (bool logged = false;; Sleep(50)) {
        size_t running = GetFileThreadCount() + GetFolderThreadCount();
        {
            std::lock_guard<std::mutex> guard(m_PlaylistThreadsLock);
            running += m_PlaylistThreads.size();
        }
        if (running == 0) return;
        if (!logged)
            LIB_LOG(INFO, "CThreadProcessFiles::WaitForRegisteredThreads", "Waiting for %d threads to end",
                    static_cast<int>(running));
        logged = true;
    }
}
