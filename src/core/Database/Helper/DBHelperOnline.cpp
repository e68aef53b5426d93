// Online-metadata lookups (OnlineQueue) paced per service (OnlineQueueStatus), and
// the containers whose change the server still has to announce (UpdateIDs).

#include <sqlite3.h>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBLog.h"
#include "core/Records/DBQueueRecords.h"

// Queues online lookups and hands them out one at a time, at a pace kept separately for each
// source. AddItemToProcessed appends a row to OnlineQueue. GetNextOnlineThreadToProcess first
// compares the source's last sending time with the interval, then takes out that source's row with
// the lowest ID and stores the new time. UpdateIDs is an independent list of folder IDs that is
// filled, read and emptied by the remaining methods.
void CDBHelper::AddItemToProcessed(const CDBOnlineQueueItem& item) {
    tsm::db::Statement insert(m_DB, "INSERT INTO OnlineQueue VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insert.BindInt64(1, item.FileID)
        .BindInt(2, item.FileType)
        .BindInt(3, item.OnlineSource)
        .BindText(4, item.FileTitle)
        .BindText(5, item.FileArtist)
        .BindText(6, item.FileAlbum)
        .BindInt(7, item.ProcessingType);
    if (insert.Ok() && !insert.StepDone())
        DB_LOG(SEVERE, "CDBHelper::AddItemToProcessed", "Error when adding item %lld to processing database!",
               item.FileID);
}

// Returns false and leaves item alone while the source has no status row, its interval has not
// passed or nothing is queued for it. The clock is read once, so the check and the stamp at the
// end agree.
bool CDBHelper::GetNextOnlineThreadToProcess(std::unique_ptr<CDBOnlineQueueItem>& item, int source,
                                             int minimumSeconds) {
    const tsm::OleDateTime now = Now();
    {
        // The pacing lives in the file, so both programs together keep one interval per service.
        tsm::db::Statement status(m_DB, "SELECT LastSent FROM OnlineQueueStatus WHERE OnlineSource=?1");
        if (!status.BindInt(1, source).StepRow()) return false;
        const double seconds = (now - tsm::OleDateTime(status.Double(0))).GetTotalSeconds();
        // The interval must be exceeded, not just reached: with minimumSeconds 10, a gap of 10.0
        // seconds is refused and 10.5 goes on.
        if (!(seconds > minimumSeconds)) return false;
    }
    long long id = 0;
    {
        tsm::db::Statement oldest(m_DB, "SELECT * FROM OnlineQueue WHERE OnlineSource=?1 ORDER BY ID ASC LIMIT 1");
        if (!oldest.BindInt(1, source).StepRow()) return false;
        id = oldest.Int64(0);
        item = std::make_unique<CDBOnlineQueueItem>();
        item->FileID = oldest.Int64(1);
        item->FileType = oldest.Int(2);
        item->OnlineSource = oldest.Int(3);
        item->FileTitle = oldest.Text(4);
        item->FileArtist = oldest.Text(5);
        item->FileAlbum = oldest.Text(6);
        item->ProcessingType = oldest.Int(7);
    }
    DB_LOG(INFO, "CDBHelper::GetNextOnlineThreadToProcess",
           "Next online thread to process: %lld, %d, origin: %d, type: %d", item->FileID, item->FileType, source,
           item->ProcessingType);
    if (id > 0) {
        tsm::db::Statement remove(m_DB, "DELETE FROM OnlineQueue WHERE ID=?1");
        remove.BindInt64(1, id).Step();
    }
    // Reached only after a row was taken, so finding the queue empty does not restart the
    // interval.
    tsm::db::Statement sent(m_DB, "UPDATE OnlineQueueStatus SET LastSent=?2 WHERE OnlineSource=?1");
    sent.BindInt(1, source).BindDouble(2, now.Value()).Step();
    return true;
}

int CDBHelper::GetOnlineQueueCount() {
    tsm::db::Statement count(m_DB, "SELECT COUNT(FileID) FROM OnlineQueue");
    return count.StepRow() ? count.Int(0) : 0;
}

void CDBHelper::AddUpdateID(long long folderId) {
    tsm::db::Statement insert(m_DB, "INSERT OR IGNORE INTO UpdateIDs VALUES(?1)");
    insert.BindInt64(1, folderId).Step();
}

void CDBHelper::GetUpdateIDs(std::vector<long long>& folderIds) {
    // Appends to folderIds without clearing it. Reading removes nothing; that is left to
    // DeleteUpdateID and ClearUpdateIDs.
    tsm::db::Statement read(m_DB, "SELECT * FROM UpdateIDs");
    while (read.StepRow()) folderIds.push_back(read.Int64(0));
}

void CDBHelper::DeleteUpdateID(long long folderId) {
    tsm::db::Statement remove(m_DB, "DELETE FROM UpdateIDs WHERE FolderID=?1");
    remove.BindInt64(1, folderId).Step();
}

void CDBHelper::ClearUpdateIDs() { CDBFuncsSQL::SQLExecute(m_DB, "DELETE FROM UpdateIDs"); }
