// Files and folders being processed (ItemsToProcess, ProcessingFolders), criteria
// items (CriteriaItemsToProcess) and folder-tree changes (FoldersToProcess).
//
// ItemsToProcess.Status: 0 waiting, 1 claimed by the side in FileOrigin, 2 to 4
// under analysis (video, music, photo), 5 analysed, 6 failed. Every operation that
// names an item addresses all rows of that ItemID.

#include <sqlite3.h>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Database/Sql/FolderSettingsBinding.h"
#include "core/Records/DBLog.h"
#include "core/Records/DBQueueRecords.h"

namespace {

// Moves work through four tables by rewriting a status or deleting rows. A file enters as waiting,
// GetNextFileToProcess claims it for a side, SetFileProcessed records the later statuses and
// DeleteProcessedFile removes it; FailInterruptedItems and ResetProcessingItems send rows of this
// side back to waiting. Criteria rows follow a similar path without a claim. Folder rows hold
// either progress counts or pending changes. The list getters share ReadAll and read columns by
// position, so the inserts and the readers depend on the same column order.
constexpr int kWaiting = 0;
constexpr int kClaimed = 1;
constexpr int kQueuedVideo = 2, kQueuedMusic = 3, kQueuedPhoto = 4;
constexpr int kAnalysed = 5;
constexpr int kItemFailed = 6;

// Expects the columns in table order, as SELECT * delivers them. Positions 0 to 8 match parameters
// ?1 to ?9 of the insert in AddItemToProcessed, and the settings follow from 9, so a change to the
// column order has to be made here and there together.
std::unique_ptr<CDBItemToProcess> ReadItem(const tsm::db::Statement& row) {
    auto item = std::make_unique<CDBItemToProcess>();
    item->ItemID = row.Int64(0);
    item->ItemType = row.Int(1);
    item->ItemSubtype = row.Int(2);
    item->Path = row.Text(3);
    item->Duration = row.Int64(4);
    item->ThumbnailID = row.Int64(5);
    item->Status = row.Int(6);
    item->FileOrigin = row.Int(7);
    item->IsMaintain = row.Bool(8);
    tsm::db::ReadSettings(row, 9, item->Settings);
    return item;
}

// Also bound to table order: position 4 is the side code that AddItemToProcessed binds as ?5,
// because columns count from 0 and parameters from 1.
std::unique_ptr<CDBFolderToProcess> ReadProcessingFolder(const tsm::db::Statement& row) {
    auto folder = std::make_unique<CDBFolderToProcess>();
    folder->FolderID = row.Int64(0);
    folder->Path = row.Text(1);
    folder->FileCount = row.Int(2);
    folder->CurrentCount = row.Int(3);
    folder->FileOrigin = row.Int(4);
    folder->ParentID = row.Int64(5);
    folder->ActionType = row.Int(6);
    return folder;
}

// Appends one record per row and does not clear the list first. The result is the size of the
// whole list, so a list that held 2 records and receives 3 rows gives 5; pass an empty list to get
// the number of rows read.
template <class Record, class Reader>
int ReadAll(tsm::db::Statement& statement, std::vector<std::unique_ptr<Record>>& list, Reader read) {
    while (statement.StepRow()) list.push_back(read(statement));
    return static_cast<int>(list.size());
}

// A statement that delivers no row reads as 0, the same as an empty table.
int ReadCount(tsm::db::Statement& count) { return count.StepRow() ? count.Int(0) : 0; }

// EXISTS delivers one row in either case, holding 0 or 1, so the value has to be checked as well;
// StepRow alone would report true for an empty table.
bool ReadExists(tsm::db::Statement& exists) { return exists.StepRow() && exists.Int(0) != 0; }

}  // namespace

// The record's own Status and FileOrigin are ignored: a new row starts as waiting and carries this
// program's side. That side is provisional, since the claim in GetNextFileToProcess does not ask
// for it and writes the claiming side over it.
void CDBHelper::AddItemToProcessed(const CDBItemToProcess& item) {
    tsm::db::Statement insert(m_DB,
                              "INSERT INTO ItemsToProcess VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                              "?13, ?14, ?15, ?16, ?17, ?18)");
    insert.BindInt64(1, item.ItemID)
        .BindInt(2, item.ItemType)
        .BindInt(3, item.ItemSubtype)
        .BindText(4, item.Path)
        .BindInt64(5, item.Duration)
        .BindInt64(6, item.ThumbnailID)
        .BindInt(7, kWaiting)
        .BindInt(8, Side())
        .BindBool(9, item.IsMaintain);
    tsm::db::BindSettings(insert, 10, item.Settings);
    // The insert runs inside this condition, and only when Ok holds; otherwise nothing is executed
    // and nothing is logged here.
    if (insert.Ok() && !insert.StepDone())
        DB_LOG(SEVERE, "CDBHelper::AddItemToProcessed", "Error when adding item %lld to processing database!",
               item.ItemID);
}

// FileOrigin comes from Side() and not from the record. FailInterruptedItems later deletes this
// program's rows by that value.
void CDBHelper::AddItemToProcessed(const CDBFolderToProcess& folder) {
    tsm::db::Statement insert(m_DB, "INSERT INTO ProcessingFolders VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insert.BindInt64(1, folder.FolderID)
        .BindText(2, folder.Path)
        .BindInt(3, folder.FileCount)
        .BindInt(4, folder.CurrentCount)
        .BindInt(5, Side())
        .BindInt64(6, folder.ParentID)
        .BindInt(7, folder.ActionType);
    if (insert.Ok() && !insert.StepDone())
        DB_LOG(SEVERE, "CDBHelper::AddItemToProcessed", "Error when adding folder %lld to processing database!",
               folder.FolderID);
}

// An empty path together with thumbnail 0 changes the status alone, which keeps the -1 that
// FailInterruptedItems may have put into ThumbnailID. If either is given, both are written: a path
// with thumbnail 0 stores 0 and so removes that mark.
void CDBHelper::SetFileProcessed(long long itemId, const std::string& path, long long thumbnailId, int status) {
    // Only the analysis, which has the final path and thumbnail, writes them.
    const bool statusOnly = path.empty() && thumbnailId == 0;
    tsm::db::Statement update(m_DB, statusOnly ? "UPDATE ItemsToProcess SET Status=?3 WHERE ItemID=?1"
                                               : "UPDATE ItemsToProcess SET Path=?2, ThumbnailID=?4, Status=?3 "
                                                 "WHERE ItemID=?1");
    // The status is ?3 in both texts, so these bindings suit either one. Parameter ?4 exists only
    // in the longer text, which is why the next bindings are conditional.
    update.BindInt64(1, itemId).BindInt(3, status);
    if (!statusOnly) update.BindText(2, path).BindInt64(4, thumbnailId);
    if (update.Ok() && !update.StepDone())
        DB_LOG(SEVERE, "CDBHelper::SetFileProcessed", "Error when setting status %d to file %lld", status, itemId);
}

// Deleting an ID that has no row also ends with SQLITE_DONE, so it is not logged as an error. The
// code is kept in rc for the message.
void CDBHelper::DeleteProcessedFile(long long itemId) {
    tsm::db::Statement remove(m_DB, "DELETE FROM ItemsToProcess WHERE ItemID=?1");
    const int rc = remove.BindInt64(1, itemId).Step();
    if (remove.Ok() && rc != SQLITE_DONE)
        DB_LOG(SEVERE, "CDBHelper::DeleteProcessedFile", "Unable to delete item from processing queue: %lld (%d)",
               itemId, rc);
}

// Has no side condition, so the failed rows of both programs go.
void CDBHelper::DeleteFailedItems() {
    tsm::db::Statement remove(m_DB, "DELETE FROM ItemsToProcess WHERE Status=?1");
    remove.BindInt(1, kItemFailed).Step();
}

// A folder without a row is logged, but the update still runs; it then matches nothing and ends
// normally.
void CDBHelper::SetFolderFileCount(long long folderId, int count) {
    if (!IsFolderProcessing(folderId))
        DB_LOG(SEVERE, "CDBHelper::SetFolderFileCount", "Folder not found in processing: %lld", folderId);
    tsm::db::Statement update(m_DB, "UPDATE ProcessingFolders SET FileCount=?2 WHERE FolderID=?1");
    if (update.Ok() && !update.BindInt64(1, folderId).BindInt(2, count).StepDone())
        DB_LOG(SEVERE, "CDBHelper::SetFolderFileCount", "Error when setting file count %d for folder %lld", count,
               folderId);
}

// The count replaces the stored one and is not added to it, so the caller passes the running
// total. A folder without a row is not reported here, unlike in SetFolderFileCount.
void CDBHelper::SetFolderCurrentCount(long long folderId, int count) {
    tsm::db::Statement update(m_DB, "UPDATE ProcessingFolders SET CurrentCount=?2 WHERE FolderID=?1");
    if (update.Ok() && !update.BindInt64(1, folderId).BindInt(2, count).StepDone())
        DB_LOG(SEVERE, "CDBHelper::SetFolderCurrentCount", "Error when setting current count %d for folder %lld", count,
               folderId);
}

void CDBHelper::DeleteProcessedFolder(long long folderId) {
    tsm::db::Statement remove(m_DB, "DELETE FROM ProcessingFolders WHERE FolderID=?1");
    const int rc = remove.BindInt64(1, folderId).Step();
    if (remove.Ok() && rc != SQLITE_DONE)
        DB_LOG(SEVERE, "CDBHelper::DeleteProcessedFolder", "Unable to delete folder from processing queue: %lld (%d)",
               folderId, rc);
}

// Traced for one file: interrupted at status 3 with ThumbnailID 0, it goes back to status 0 with
// ThumbnailID -1. If it is claimed, reaches status 3 and is interrupted again, the first update
// finds the -1 and sets status 6. Rows of the other side are left alone throughout.
void CDBHelper::FailInterruptedItems() {
    // A file whose analysis was cut short by the end of this program is analysed
    // once more; one that was cut short again (it may be what brings the program
    // down) fails, so that it cannot bring it down again and again. ThumbnailID is
    // written only when an analysis ends, so until then -1 marks the second try.
    tsm::db::Statement fail(m_DB,
                            "UPDATE ItemsToProcess SET Status=?1 WHERE FileOrigin=?2 AND ThumbnailID=-1 AND (Status=?3 "
                            "OR Status=?4 OR Status=?5)");
    fail.BindInt(1, kItemFailed)
        .BindInt(2, Side())
        .BindInt(3, kQueuedVideo)
        .BindInt(4, kQueuedMusic)
        .BindInt(5, kQueuedPhoto)
        .Step();
    // Has to run after the failing update. It moves the rows out of statuses 2 to 4, so if it came
    // first the other would find nothing and a file could be retried without end.
    tsm::db::Statement retry(m_DB,
                             "UPDATE ItemsToProcess SET Status=?1, ThumbnailID=-1 WHERE FileOrigin=?2 AND (Status=?3 "
                             "OR Status=?4 OR Status=?5)");
    retry.BindInt(1, kWaiting)
        .BindInt(2, Side())
        .BindInt(3, kQueuedVideo)
        .BindInt(4, kQueuedMusic)
        .BindInt(5, kQueuedPhoto)
        .Step();
    // Rows that were claimed but not yet under analysis return to waiting without using up a try:
    // ThumbnailID is not touched, so a mark from an earlier interruption also stays.
    tsm::db::Statement unclaim(m_DB, "UPDATE ItemsToProcess SET Status=?1 WHERE FileOrigin=?2 AND Status=?3");
    unclaim.BindInt(1, kWaiting).BindInt(2, Side()).BindInt(3, kClaimed).Step();
    // Folder rows are not resumed but dropped, together with their counts.
    tsm::db::Statement forget(m_DB, "DELETE FROM ProcessingFolders WHERE FileOrigin=?1");
    forget.BindInt(1, Side()).Step();
}

// Sends claimed and analysed rows back to waiting. Rows under analysis (2 to 4) and failed rows
// keep their status, and the stored path and thumbnail are not changed.
void CDBHelper::ResetProcessingItems() {
    // Only this program's claims: the other program may be about to analyse its own.
    tsm::db::Statement reset(m_DB,
                             "UPDATE ItemsToProcess SET Status=?1 WHERE (Status=?2 OR Status=?3) AND FileOrigin=?4");
    reset.BindInt(1, kWaiting).BindInt(2, kClaimed).BindInt(3, kAnalysed).BindInt(4, Side()).Step();
}

// Claims in one statement, then reads a claimed row back by status and side, not by the ID just
// claimed. The caller therefore has to move an item on, for example with SetFileProcessed, before
// asking for another, or it can be handed the same one again. Only the ID, type, maintain flag and
// settings are filled in; GetItemToProcessInfo gives the path, subtype and duration.
void CDBHelper::GetNextFileToProcess(std::unique_ptr<CDBItemToProcess>& item, int side, int onlyType,
                                     int otherThanType) {
    {
        // One statement: a waiting item goes to exactly one program.
        tsm::db::Statement claim(m_DB,
                                 "UPDATE ItemsToProcess SET Status=?1, FileOrigin=?2 WHERE ItemID IN (SELECT ItemID "
                                 "FROM ItemsToProcess WHERE Status=?3 AND (?4=0 OR ItemType=?4) AND (?5=0 OR "
                                 "ItemType<>?5) LIMIT 1)");
        // A type of 0 switches its condition off. With onlyType 2 and otherThanType 0, only rows
        // of type 2 qualify; with 0 and 2, every type but 2 does; with 0 and 0, any waiting row
        // will do.
        claim.BindInt(1, kClaimed)
            .BindInt(2, side)
            .BindInt(3, kWaiting)
            .BindInt(4, onlyType)
            .BindInt(5, otherThanType)
            .Step();
    }
    tsm::db::Statement read(m_DB,
                            "SELECT ItemID, ItemType, IsMaintain, Setting1, Setting2, Setting3, Setting4, Setting5, "
                            "Setting6, Setting7, Setting8, Setting9 FROM ItemsToProcess WHERE Status=?1 AND "
                            "FileOrigin=?2 LIMIT 1");
    // Returning before item is assigned is what leaves the caller's pointer as it was when the
    // side has no claimed row.
    if (!read.BindInt(1, kClaimed).BindInt(2, side).StepRow()) return;
    item = std::make_unique<CDBItemToProcess>();
    item->ItemID = read.Int64(0);
    item->ItemType = read.Int(1);
    item->IsMaintain = read.Bool(2);
    // The settings start at 3 here, not at 9 as in ReadItem, because this query names just three
    // columns before them.
    tsm::db::ReadSettings(read, 3, item->Settings);
    DB_LOG(INFO, "CDBHelper::GetNextFileToProcess", "Next file to process: %lld, %d, origin: %d", item->ItemID,
           item->ItemType, side);
}

// When the item has no row, the result is false and the outputs keep what the caller put in them.
// If several rows share the ID, one of them answers, in no stated order.
bool CDBHelper::GetItemToProcessInfo(long long itemId, std::string& path, int& type, int& subtype,
                                     long long& duration) {
    tsm::db::Statement read(m_DB, "SELECT Path, ItemType, ItemSubtype, Duration FROM ItemsToProcess WHERE ItemID=?1");
    if (!read.BindInt64(1, itemId).StepRow()) return false;
    path = read.Text(0);
    type = read.Int(1);
    subtype = read.Int(2);
    duration = read.Int64(3);
    return true;
}

// Returns rows of both sides. SQLite takes a negative limit as no limit, and a limit of 0 gives no
// rows.
int CDBHelper::GetItemsToProcess(std::vector<std::unique_ptr<CDBItemToProcess>>& items, int status, int limit) {
    tsm::db::Statement read(m_DB, "SELECT * FROM ItemsToProcess WHERE Status=?1 LIMIT ?2");
    read.BindInt(1, status).BindInt(2, limit);
    return ReadAll(read, items, ReadItem);
}

// Covers both programs, and leaves out files that are claimed but not yet under analysis. Both
// lists are appended to, not replaced.
void CDBHelper::GetItemsInProcess(std::vector<std::unique_ptr<CDBItemToProcess>>& items,
                                  std::vector<std::unique_ptr<CDBFolderToProcess>>& folders) {
    tsm::db::Statement read(m_DB, "SELECT * FROM ItemsToProcess WHERE Status=?1 OR Status=?2 OR Status=?3");
    read.BindInt(1, kQueuedVideo).BindInt(2, kQueuedMusic).BindInt(3, kQueuedPhoto);
    ReadAll(read, items, ReadItem);
    GetProcessingFolders(folders);
}

int CDBHelper::GetProcessingFolders(std::vector<std::unique_ptr<CDBFolderToProcess>>& folders) {
    tsm::db::Statement read(m_DB, "SELECT * FROM ProcessingFolders");
    return ReadAll(read, folders, ReadProcessingFolder);
}

bool CDBHelper::IsFolderProcessing(long long folderId) {
    tsm::db::Statement read(m_DB, "SELECT FolderID FROM ProcessingFolders WHERE FolderID=?1");
    return read.BindInt64(1, folderId).StepRow();
}

// Analysed rows still count until they are deleted or fail. With four rows at statuses 0, 2, 5 and
// 6 this gives 3, while GetItemsToProcessTotal gives 4.
int CDBHelper::GetItemsToProcessCount() {
    tsm::db::Statement count(m_DB, "SELECT COUNT(ItemID) FROM ItemsToProcess WHERE Status<>?1");
    return ReadCount(count.BindInt(1, kItemFailed));
}

int CDBHelper::GetItemsToProcessTotal() {
    tsm::db::Statement count(m_DB, "SELECT COUNT(ItemID) FROM ItemsToProcess");
    return ReadCount(count);
}

int CDBHelper::GetProcessingFoldersCount() {
    tsm::db::Statement count(m_DB, "SELECT COUNT(FolderID) FROM ProcessingFolders");
    return ReadCount(count);
}

// Uses the same condition as GetItemsToProcessCount, and the two have to change together to keep
// agreeing on whether work is left.
bool CDBHelper::HasItemsToProcess() {
    tsm::db::Statement exists(m_DB, "SELECT EXISTS (SELECT 1 FROM ItemsToProcess WHERE Status<>?1)");
    return ReadExists(exists.BindInt(1, kItemFailed));
}

bool CDBHelper::HasProcessingFolders() {
    tsm::db::Statement exists(m_DB, "SELECT EXISTS (SELECT 1 FROM ProcessingFolders)");
    return ReadExists(exists);
}

// Asks for waiting rows only, as GetNextCriteriaToProcess does, so true means there is a row that
// method can return. Rows already taken by a pass do not count.
bool CDBHelper::HasCriteriaToProcess() {
    tsm::db::Statement exists(m_DB, "SELECT EXISTS (SELECT 1 FROM CriteriaItemsToProcess WHERE Status=?1)");
    return ReadExists(exists.BindInt(1, kWaiting));
}

// Adds up the folders of both programs: rows with 10 files and 4 done, and 20 files and 6 done,
// give total 30 and done 10. On an empty table SUM still delivers one row, of NULLs, which SQLite
// converts to 0 as integers. The early return is for a query that delivers no row, and leaves both
// outputs alone.
void CDBHelper::GetProcessingProgress(int& total, int& done) {
    tsm::db::Statement sums(m_DB, "SELECT SUM(FileCount), SUM(CurrentCount) FROM ProcessingFolders");
    if (!sums.StepRow()) return;
    total = sums.Int(0);
    done = sums.Int(1);
}

void CDBHelper::GetProcessingCounts(int& video, int& music, int& photo) {
    // UNION ALL is needed because plain UNION merges equal rows: counts of 3, 3 and 1 would come
    // back as two rows and no longer line up with the three outputs.
    tsm::db::Statement counts(m_DB,
                              "SELECT COUNT(ItemID) FROM ItemsToProcess WHERE Status=?1 UNION ALL SELECT COUNT(ItemID) "
                              "FROM ItemsToProcess WHERE Status=?2 UNION ALL SELECT COUNT(ItemID) FROM ItemsToProcess "
                              "WHERE Status=?3");
    counts.BindInt(1, kQueuedVideo).BindInt(2, kQueuedMusic).BindInt(3, kQueuedPhoto);
    // Pairs the rows with the outputs by position, so this list has to keep the order of the three
    // SELECTs. An output whose row does not arrive keeps its earlier value.
    for (int* value : {&video, &music, &photo})
        if (counts.StepRow()) *value = counts.Int(0);
}

// Criteria items carry no side code and are not claimed: whichever program's
// criteria thread reads a waiting row first works on it.

void CDBHelper::AddItemToProcessed(const CDBCriteriaItemToProcess& item) {
    // The record's Status is not used; a new row is always waiting.
    tsm::db::Statement insert(m_DB, "INSERT INTO CriteriaItemsToProcess VALUES(?1, ?2, ?3)");
    insert.BindInt64(1, item.ItemID).BindInt(2, item.ItemType).BindInt(3, kWaiting);
    if (insert.Ok() && !insert.StepDone())
        DB_LOG(SEVERE, "CDBHelper::AddItemToProcessed", "Error when adding criteria %lld to processing database!",
               item.ItemID);
}

// Any status but 0 takes the row out of reach of GetNextCriteriaToProcess, which is how a pass
// marks it as taken. An ID without a row changes nothing and is not logged.
void CDBHelper::SetCriteriaProcessed(long long itemId, int status) {
    tsm::db::Statement update(m_DB, "UPDATE CriteriaItemsToProcess SET Status=?2 WHERE ItemID=?1");
    if (update.Ok() && !update.BindInt64(1, itemId).BindInt(2, status).StepDone())
        DB_LOG(SEVERE, "CDBHelper::SetCriteriaProcessed", "Error when setting status %d to criteria %lld: %s", status,
               itemId, sqlite3_errmsg(m_DB));
}

// The rows carry no side, so this resets those taken by either program. A call during a running
// pass would put that pass's rows back to waiting too.
void CDBHelper::ResetInterruptedCriteria() {
    // The rows a pass had taken (marked by the file's kind) when its program ended:
    // no pass will finish them, and only waiting rows are ever taken.
    tsm::db::Statement reset(m_DB,
                             "UPDATE CriteriaItemsToProcess SET Status=?1 WHERE Status=?2 OR Status=?3 OR Status=?4");
    if (reset.Ok() && !reset.BindInt(1, kWaiting)
                           .BindInt(2, kQueuedVideo)
                           .BindInt(3, kQueuedMusic)
                           .BindInt(4, kQueuedPhoto)
                           .StepDone())
        DB_LOG(SEVERE, "CDBHelper::ResetInterruptedCriteria", "Error when resetting criteria: %s",
               sqlite3_errmsg(m_DB));
}

void CDBHelper::DeleteProcessedCriteria(long long itemId) {
    tsm::db::Statement remove(m_DB, "DELETE FROM CriteriaItemsToProcess WHERE ItemID=?1");
    const int rc = remove.BindInt64(1, itemId).Step();
    if (remove.Ok() && rc != SQLITE_DONE)
        DB_LOG(SEVERE, "CDBHelper::DeleteProcessedCriteria",
               "Unable to delete criteria from processing queue: %lld (%d)", itemId, rc);
}

int CDBHelper::GetCriteriaToProcessCount() {
    tsm::db::Statement count(m_DB, "SELECT COUNT(ItemID) FROM CriteriaItemsToProcess WHERE Status=?1");
    return ReadCount(count.BindInt(1, kWaiting));
}

// Returns 0 when nothing waits and then leaves itemType alone. Reading does not mark the row, so
// until its status is changed or it is deleted, the next call can return the same one.
long long CDBHelper::GetNextCriteriaToProcess(int& itemType) {
    tsm::db::Statement read(m_DB, "SELECT ItemID, ItemType FROM CriteriaItemsToProcess WHERE Status=?1 LIMIT 1");
    if (!read.BindInt(1, kWaiting).StepRow()) return 0;
    itemType = read.Int(1);
    return read.Int64(0);
}

int CDBHelper::GetCriteriaItemsToProcess(std::vector<std::unique_ptr<CDBCriteriaItemToProcess>>& items, int status,
                                         int limit) {
    tsm::db::Statement read(m_DB, "SELECT * FROM CriteriaItemsToProcess WHERE Status=?1 LIMIT ?2");
    read.BindInt(1, status).BindInt(2, limit);
    // Columns are read in the order in which AddItemToProcessed inserts them: ID, type, status.
    return ReadAll(read, items, [](const tsm::db::Statement& row) {
        auto item = std::make_unique<CDBCriteriaItemToProcess>();
        item->ItemID = row.Int64(0);
        item->ItemType = row.Int(1);
        item->Status = row.Int(2);
        return item;
    });
}

long long CDBHelper::AddFolderToProcess(long long folderId, const std::string& title, long long parentId, int type) {
    // A change of the same kind for a folder of that title under that parent waits already.
    const long long queued = FindFolderToProcess(title, parentId, type);
    // The match ignores folderId: the same title, parent and type under another folder ID is not
    // queued a second time.
    if (queued > 0) {
        DB_LOG(INFO, "CDBHelper::AddFolderToProcess", "Folder already found: %s, %lld, %d [%lld]", title.c_str(),
               parentId, type, queued);
        return queued;
    }
    // The NULL leaves the row's ID to SQLite; GetFoldersToProcess sorts by that ID.
    tsm::db::Statement insert(m_DB, "INSERT OR IGNORE INTO FoldersToProcess VALUES(NULL, ?1, ?2, ?3, ?4)");
    insert.BindInt64(1, folderId).BindText(2, title).BindInt64(3, parentId).BindInt(4, type).Step();
    return insert.InsertedRowId();
}

// Gives the FolderID of a matching row, or 0 for none, which is why AddFolderToProcess tests for a
// value above 0.
long long CDBHelper::FindFolderToProcess(const std::string& title, long long parentId, int type) {
    tsm::db::Statement read(m_DB,
                            "SELECT FolderID FROM FoldersToProcess WHERE Title=?1 AND ParentID=?2 AND Type=?3 LIMIT 1");
    return read.BindText(1, title).BindInt64(2, parentId).BindInt(3, type).StepRow() ? read.Int64(0) : 0;
}

// Changes come out in ID order, so that one that builds on an earlier one follows it. Column 0 is
// the row's own ID and is skipped; FolderID is column 1.
void CDBHelper::GetFoldersToProcess(std::vector<std::unique_ptr<CDBFolderToProcess>>& folders, int limit) {
    tsm::db::Statement read(m_DB, "SELECT * FROM FoldersToProcess ORDER BY ID ASC LIMIT ?1");
    read.BindInt(1, limit);
    ReadAll(read, folders, [](const tsm::db::Statement& row) {
        auto folder = std::make_unique<CDBFolderToProcess>();
        folder->FolderID = row.Int64(1);
        folder->Path = row.Text(2);  // the title
        folder->ParentID = row.Int64(3);
        folder->ActionType = row.Int(4);  // the change type
        return folder;
    });
}

// Goes by folder alone, so a folder with two queued changes of different types loses both in one
// call.
void CDBHelper::DeleteFolderToProcess(long long folderId) {
    tsm::db::Statement remove(m_DB, "DELETE FROM FoldersToProcess WHERE FolderID=?1");
    remove.BindInt64(1, folderId).Step();
}
