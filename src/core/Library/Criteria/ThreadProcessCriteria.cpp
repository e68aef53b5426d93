#include "core/Library/Criteria/ThreadProcessCriteria.h"

#include <sqlite3.h>

#include <algorithm>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/LibrarySettings.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Tick.h"

std::atomic<int> CThreadProcessCriteria::s_PassPauseMs{-1};

namespace {
constexpr int kRecount = 4;
// How long a pass that found the criteria held back (files still being analysed)
// waits before it looks again: the queue stays signalled meanwhile, and without a
// pause of its own the thread would spin on a core for the whole scan.
constexpr int kHeldBackPauseMs = 50;
// How often an idle queue looks at its table: the other program (the desktop,
// tsm-add-folder) queues files there without a signal that reaches this one.
constexpr int kIdleLookMs = 1000;

// The dynamic folders that hold the file (with a type filter: those owning a
// criterion of that type). The file's few links are walked by its index, where the
// library's own query would gather every dynamic folder first, value sub-folders
// included, for each file.
void GetFileDynamicFolders(CDB* db, long long fileID, std::vector<long long>& folderIDs, int criteriaType) {
    tsm::db::Statement read(
        db->GetConnection(),
        criteriaType == 0 ? "SELECT FolderID FROM FilesToFolders JOIN Folders ON Folders.ID=FolderID WHERE FileID=?1 "
                            "AND Folders.Type=?2"
                          : "SELECT FolderID FROM FilesToFolders WHERE FileID=?1 AND EXISTS (SELECT 1 FROM Criteria "
                            "WHERE Criteria.FolderID=FilesToFolders.FolderID AND Criteria.Type=?2)");
    read.BindInt64(1, fileID).BindInt(2, criteriaType == 0 ? 31 : criteriaType);
    while (read.StepRow()) folderIDs.push_back(read.Int64(0));
}

// With a type filter the library names only the folders that own a criterion of
// that type; the value sub-folders made below them hold the file as well, and a
// file whose level changed must leave its old level's sub-folder.
void AddFilteredValueFolders(CDB* db, long long fileID, const std::map<long long, CDBCriteriaList>& criteria,
                             std::vector<long long>& leaveList) {
    std::vector<long long> linked;
    GetFileDynamicFolders(db, fileID, linked, 0);
    for (long long id : linked) {
        if (std::find(leaveList.begin(), leaveList.end(), id) != leaveList.end()) continue;
        long long current = id;
        bool valueFolder = false;
        for (int depth = 0; depth < 64 && current > 0; ++depth) {
            tsm::db::Statement read(db->GetConnection(), "SELECT ParentID, Subtype FROM Folders WHERE ID=?1");
            if (!read.BindInt64(1, current).StepRow() || read.Int(1) != kValueFolder) break;
            valueFolder = true;
            current = read.Int64(0);
        }
        if (valueFolder && criteria.count(current)) leaveList.push_back(id);
    }
}
}  // namespace

CThreadProcessCriteria::CThreadProcessCriteria(bool serverFlag, CThreadWatchMutex* watcher)
    : m_ServerFlag(serverFlag), m_Watcher(watcher) {
    const CLibrarySettings settings = CLibrarySettings::Load();
    m_PauseMs = settings.CriteriaQueuePauseMs;
    m_FilesPerPass = settings.CriteriaFilesPerPass;
}

CThreadProcessCriteria::~CThreadProcessCriteria() {
    size_t left;
    {
        std::lock_guard<std::mutex> guard(m_ListLock);
        left = m_Pending.size();
    }
    if (left > 0) {
        LIB_LOG(INFO, "CThreadProcessCriteria::~CThreadProcessCriteria", "Not all items were flushed! Left: %d",
                static_cast<int>(left));
        FlushItems();
    }
    Stop();
    {
        std::lock_guard<std::mutex> guard(m_ListLock);
        if (!m_Pending.empty())
            LIB_LOG(SEVERE, "CThreadProcessCriteria::~CThreadProcessCriteria", "Not all items were flushed! Left: %d",
                    static_cast<int>(m_Pending.size()));
    }
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
}

int CThreadProcessCriteria::Start() {
    LIB_LOG(FINEST, "CThreadProcessCriteria::Start", "Started file criteria queue thread");
    return tsm::Thread::Start() ? 0 : -1;
}

void CThreadProcessCriteria::Stop() {
    LIB_LOG(FINEST, "CThreadProcessCriteria::Stop", "Stopped file criteria queue thread");
    SetQuit();
    tsm::Thread::Wait();
}

void CThreadProcessCriteria::SetQuit() {
    std::lock_guard<std::mutex> guard(m_QuitLock);
    m_Quit = true;
    if (m_Wake) m_Wake->Set();
}

bool CThreadProcessCriteria::IsQuit() {
    std::lock_guard<std::mutex> guard(m_QuitLock);
    return m_Quit;
}

void CThreadProcessCriteria::AddItem(long long itemID, int itemType) {
    std::lock_guard<std::mutex> guard(m_ListLock);
    LIB_LOG(FINER, "CThreadProcessCriteria::AddItem", "Adding item (%d) to processing queue: %lld", itemType, itemID);
    auto item = std::make_unique<CDBCriteriaItemToProcess>();
    item->ItemID = itemID;
    item->ItemType = itemType;
    m_Pending.push_back(std::move(item));
    std::lock_guard<std::mutex> quitGuard(m_QuitLock);  // m_Wake is made under it
    if (m_Wake) m_Wake->Set();
}

void CThreadProcessCriteria::FlushItems() {
    std::lock_guard<std::mutex> guard(m_ListLock);
    if (m_Pending.empty()) return;
    CDBHelper* helper = CDBHelper::GetDB(m_ServerFlag);
    const bool batch = m_Pending.size() > 1 && helper->BeginTransaction();
    for (const auto& item : m_Pending)
        if (item->ItemID > 0) helper->AddItemToProcessed(*item);
    if (batch) helper->EndTransaction();
    m_Pending.clear();
}

int CThreadProcessCriteria::GetQueueCount() {
    const int count = CDBHelper::GetDB(m_ServerFlag)->GetCriteriaToProcessCount();
    if (count <= 0) ResetWakeWhenIdle();
    return count;
}

bool CThreadProcessCriteria::HasQueuedRows() {
    const bool waiting = CDBHelper::GetDB(m_ServerFlag)->HasCriteriaToProcess();
    if (!waiting) ResetWakeWhenIdle();
    return waiting;
}

void CThreadProcessCriteria::ResetWakeWhenIdle() {
    // An item queued but not yet written must keep the thread awake.
    std::lock_guard<std::mutex> listGuard(m_ListLock);
    std::lock_guard<std::mutex> guard(m_QuitLock);
    if (m_Wake && m_Pending.empty() && !m_Quit) m_Wake->Reset();
}

void CThreadProcessCriteria::Run() {
    LIB_LOG(FINEST, "CThreadProcessCriteria::Run", "Running file criteria queue thread");
    {
        std::lock_guard<std::mutex> guard(m_QuitLock);
        // Signalled, so that items queued before it existed are seen; the first
        // count resets it when nothing waits.
        m_Wake = std::make_unique<tsm::Event>(true, true);
    }
    // A program that ended in the middle of a pass (killed, or the machine went
    // down) left its files taken: they would stay out of their folders for good.
    CDBHelper::GetDB(m_ServerFlag)->ResetInterruptedCriteria();
    HasQueuedRows();
    while (!IsQuit()) {
        tsm::SleepMs(s_PassPauseMs.load() >= 0 ? s_PassPauseMs.load() : m_PauseMs);
        m_Wake->Wait(kIdleLookMs);
        FlushItems();
        if (HasQueuedRows() && !IsQuit() && !ProcessFiles() && !IsQuit()) tsm::SleepMs(kHeldBackPauseMs);
    }
    FlushItems();
}

bool CThreadProcessCriteria::ProcessFiles() {
    if (IsQuit()) return false;
    {
        std::lock_guard<std::mutex> guard(m_ListLock);
        if (!m_Pending.empty()) return false;
    }
    CDBHelper* helper = CDBHelper::GetDB(m_ServerFlag);
    // Failed file rows stay for inspection; they must not hold criteria back for good.
    if (helper->HasItemsToProcess() || helper->HasProcessingFolders()) return false;

    const long long started = tsm::GetTickCount64();
    std::vector<std::unique_ptr<CDBCriteriaItemToProcess>> rows;
    if (m_FilesPerPass > 1) {
        helper->GetCriteriaItemsToProcess(rows, 0, m_FilesPerPass);
    } else {
        auto row = std::make_unique<CDBCriteriaItemToProcess>();
        row->ItemID = helper->GetNextCriteriaToProcess(row->ItemType);
        if (row->ItemID > 0) rows.push_back(std::move(row));
    }
    if (rows.empty()) return false;

    CDB* db = CDB::GetDB(m_ServerFlag);
    struct Evaluation {
        long long id;
        int itemType;
        std::unique_ptr<CDBItemFile> file;
    };
    std::vector<Evaluation> evaluations;
    {
        // Several files of a pass are marked, and later dropped, in one commit each.
        const bool batch = rows.size() > 1 && helper->BeginTransaction();
        for (const auto& row : rows) {
            const long long itemID = row->ItemID;
            if (std::any_of(evaluations.begin(), evaluations.end(),
                            [itemID](const Evaluation& seen) { return seen.id == itemID; }))
                continue;  // queued twice: its rows go together
            std::unique_ptr<CDBItemFile> file;
            if (!db->GetItemFile(itemID, file) || !file) {
                LIB_LOG(SEVERE, "CThreadProcessCriteria::ProcessFiles", "File not found: %lld", itemID);
                helper->DeleteProcessedCriteria(itemID);
                continue;
            }
            helper->SetCriteriaProcessed(itemID, file->Type == kVideo   ? 2
                                                 : file->Type == kMusic ? 3
                                                 : file->Type == kPhoto ? 4
                                                                        : 0);
            evaluations.push_back({itemID, row->ItemType, std::move(file)});
        }
        if (batch) helper->EndTransaction();
    }
    if (evaluations.empty()) return true;

    CChanges changes;
    // One file's links change together or not at all (a pass's files together), and
    // the helper's rows about them are written in one go once the links are committed.
    const bool transaction = db->BeginTransaction();
    for (const Evaluation& evaluation : evaluations) {
        Evaluate(db, helper, evaluation.file.get(), evaluation.itemType, changes);
        m_TotalChanges = sqlite3_total_changes64(db->GetConnection());
    }
    if (transaction) db->EndTransaction();
    const bool helperTransaction = helper->BeginTransaction();
    for (const auto& [folderID, title, parentID, type] : changes.treeRows)
        helper->AddFolderToProcess(folderID, title, parentID, type);
    for (long long folderID : changes.containers) helper->AddUpdateID(folderID);
    for (const Evaluation& evaluation : evaluations) helper->DeleteProcessedCriteria(evaluation.id);
    if (helperTransaction) helper->EndTransaction();
    Announce(changes);
    const long long took = tsm::GetTickCount64() - started;
    if (took > 0)
        for (const Evaluation& evaluation : evaluations)
            LIB_LOG(FINE, "CThreadProcessCriteria::ProcessFiles", "Processing criteria for file %lld took %ld ms",
                    evaluation.id, static_cast<long>(took));
    tsm::SleepMs(0);
    return true;
}

const std::map<long long, CDBCriteriaList>& CThreadProcessCriteria::GetCriteria(CDB* db, int itemType) {
    // No other connection wrote to the library since the last look: nothing changed.
    long long dataVersion = -1;
    {
        tsm::db::Statement version(db->GetConnection(), "PRAGMA data_version");
        if (version.StepRow()) dataVersion = version.Int64(0);
    }
    if (dataVersion >= 0 && dataVersion == m_DataVersion &&
        sqlite3_total_changes64(db->GetConnection()) == m_TotalChanges) {
        const auto found = m_Criteria.find(itemType);
        if (found != m_Criteria.end()) return found->second;
    }
    m_DataVersion = dataVersion;
    // The whole table as text is far cheaper to read than the trees are to build.
    std::string signature;
    {
        tsm::db::Statement read(db->GetConnection(),
                                "SELECT group_concat(ID || ',' || FolderID || ',' || ParentID || ',' || Type || ',' || "
                                "Operand || ',' || quote(Value) || ',' || RelationSibling || ',' || RelationChild || "
                                "',' || Folders, ';'), (SELECT group_concat(ID) FROM Folders WHERE Type=31 AND "
                                "Subtype=6) FROM (SELECT * FROM Criteria ORDER BY ID)");
        if (read.StepRow()) signature = read.Text(0) + "|" + read.Text(1);
    }
    if (signature != m_CriteriaSignature || signature.empty()) {
        m_Criteria.clear();
        m_CriteriaSignature = signature;
    }
    auto found = m_Criteria.find(itemType);
    if (found != m_Criteria.end()) return found->second;
    auto& criteria = m_Criteria[itemType];
    db->GetAllCriteria(criteria, itemType);
    return criteria;
}

void CThreadProcessCriteria::Evaluate(CDB* db, CDBHelper* helper, const CDBItemFile* file, int itemType,
                                      CChanges& changes) {
    const auto& criteria = GetCriteria(db, itemType);
    std::vector<long long> leaveList;
    if (!criteria.empty()) {
        GetFileDynamicFolders(db, file->ID, leaveList, itemType);
        if (itemType != 0) AddFilteredValueFolders(db, file->ID, criteria, leaveList);
        for (const auto& [folderID, nodes] : criteria) {
            long long target = 0;
            bool matching = true;
            for (const auto& node : nodes) {
                if (!matching) break;
                std::unique_ptr<CDBValueFolder> slot;
                const bool result = CheckCriteria(node.get(), file, slot, false);
                if (result && !node->Folders) target = node->FolderID;
                if (!result && node->RelationSibling == 1) matching = false;
                if (slot) {
                    std::unique_ptr<CDBItemFolder> folder;
                    if (db->GetItemFolder(folderID, folder, false, nullptr) && folder)
                        AddToValueFolders(slot.get(), slot->ParentID, db, helper, leaveList, true, *folder, changes);
                    target = 0;
                }
            }
            if (matching && target > 0) {
                db->AddFileToFolder(file->ID, target);
                if (sqlite3_changes(db->GetConnection()) > 0) changes.containers.push_back(target);
                std::erase(leaveList, target);
            }
        }
    }
    for (long long folderID : leaveList) {
        if (folderID <= 0) continue;
        db->RemoveFileFromFolder(file->ID, folderID);
        changes.treeRows.emplace_back(folderID, "", 0, kRecount);
        changes.containers.push_back(folderID);
        changes.removed = true;
    }
}

void CThreadProcessCriteria::Announce(const CChanges& changes) {
    if (changes.containers.empty()) return;
    if (m_ServerFlag) {
        if (changes.removed) CThreadWatchMutex::TriggerMutex(6);
        CThreadWatchMutex::TriggerMutex(8);
    } else {
        if (changes.foldersAdded) CThreadWatchMutex::TriggerMutex(3);
        if (changes.removed) CThreadWatchMutex::TriggerMutex(5);
        CThreadWatchMutex::TriggerMutex(7);
    }
}
