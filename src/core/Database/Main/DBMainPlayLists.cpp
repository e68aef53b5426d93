// The play queues of network renderers that the desktop program drives: one
// RemotePlayerFiles row per file and renderer, ordered by FileOrder.
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/Database/Main/DB.h"
#include "core/Records/DBRemotePlayerFile.h"

namespace {

// Stores, reorders, walks and shuffles the queues with SQL on a single table, and turns its rows
// into records. The orders that GetNextRemotePlayerFileOrder and the shuffle hand out start at 1,
// which leaves 0 free to mean that a file is not queued; GetAdjacentRemotePlayerFile relies on
// that. Deletions leave gaps in the numbering, so the walk compares orders instead of counting.
// Both list readers go through ReadEntries, which maps a row by column position and then loads its
// file record.
const char* const kFirstEntry =
    "SELECT FileID FROM RemotePlayerFiles WHERE FileOrder=(SELECT min(FileOrder) FROM RemotePlayerFiles WHERE "
    "DeviceID=?1) AND DeviceID=?1";
const char* const kLastEntry =
    "SELECT FileID FROM RemotePlayerFiles WHERE FileOrder=(SELECT max(FileOrder) FROM RemotePlayerFiles WHERE "
    "DeviceID=?1) AND DeviceID=?1";
// Looks for the nearest higher order, not for order + 1: with orders 1, 4 and 6 the entry after 1
// is 4. DeviceID is tested in the outer query as well, because another renderer's queue can hold
// the same order number.
const char* const kNextEntry =
    "SELECT FileID FROM RemotePlayerFiles WHERE FileOrder=(SELECT min(FileOrder) FROM RemotePlayerFiles WHERE "
    "DeviceID=?1 AND FileOrder>?2) AND DeviceID=?1";
const char* const kPreviousEntry =
    "SELECT FileID FROM RemotePlayerFiles WHERE FileOrder=(SELECT max(FileOrder) FROM RemotePlayerFiles WHERE "
    "DeviceID=?1 AND FileOrder<?2) AND DeviceID=?1";

// Every entry the statement selects, with its file record loaded by id.
void ReadEntries(CDB& db, tsm::db::Statement& statement, std::list<std::unique_ptr<CDBRemotePlayerFile>>& entries,
                 bool dropMissing) {
    while (statement.Ok() && statement.StepRow()) {
        auto entry = std::make_unique<CDBRemotePlayerFile>();
        db.ReadRemotePlayerFileRow(statement, entry.get());
        if (entry->FileID > 0) db.GetItemFile(entry->FileID, entry->File);
        if (entry->File || !dropMissing) entries.push_back(std::move(entry));
    }
}

}  // namespace

// The unique index on FileID and DeviceID makes OR IGNORE skip a file this renderer already has
// queued; the old row keeps its order and status.
void CDB::AddRemotePlayerFile(long long fileID, long long deviceID, int order) {
    tsm::db::Statement statement = Query("INSERT OR IGNORE INTO RemotePlayerFiles VALUES(?1, ?2, ?3, ?4)");
    statement.BindInt64(1, fileID).BindInt64(2, deviceID).BindInt(3, CDBRemotePlayerFile::kWaiting).BindInt(4, order);
    if (statement.Ok()) statement.Step();
}

int CDB::GetNextRemotePlayerFileOrder(long long deviceID) {
    // MAX of no rows is NULL, which reads as 0.
    return static_cast<int>(QueryID("SELECT MAX(FileOrder) FROM RemotePlayerFiles WHERE DeviceID=?1", {deviceID})) + 1;
}

int CDB::GetRemotePlayerFileOrder(long long deviceID, long long fileID) {
    return static_cast<int>(
        QueryID("SELECT FileOrder FROM RemotePlayerFiles WHERE DeviceID=?1 AND FileID=?2", {deviceID, fileID}));
}

// No other row moves and no index keeps orders distinct, so a caller that swaps two entries has to
// set both.
void CDB::SetRemotePlayerFileOrder(long long fileID, long long deviceID, int order) {
    Execute("UPDATE RemotePlayerFiles SET FileOrder=?3 WHERE FileID=?1 AND DeviceID=?2", {fileID, deviceID, order});
}

void CDB::SetRemotePlayerFileStatus(long long fileID, long long deviceID, int status) {
    Execute("UPDATE RemotePlayerFiles SET FileStatus=?3 WHERE FileID=?1 AND DeviceID=?2", {fileID, deviceID, status});
}

// An id of 0 or less widens the delete: without a file id the renderer's whole queue goes, without
// a device id the file leaves every queue. The file id is tested first, so with both at 0 only
// rows with DeviceID 0 match, not the whole table.
void CDB::DeleteRemotePlayerFiles(long long fileID, long long deviceID) {
    if (fileID <= 0)
        Execute("DELETE FROM RemotePlayerFiles WHERE DeviceID=?2", {fileID, deviceID});
    else if (deviceID <= 0)
        Execute("DELETE FROM RemotePlayerFiles WHERE FileID=?1", {fileID});
    else
        Execute("DELETE FROM RemotePlayerFiles WHERE FileID=?1 AND DeviceID=?2", {fileID, deviceID});
}

bool CDB::ReadRemotePlayerFileRow(const tsm::db::Statement& row, CDBRemotePlayerFile* entry) {
    entry->FileID = row.Int64(0);
    entry->DeviceID = row.Int64(1);
    entry->FileStatus = row.Int(2);
    entry->FileOrder = row.Int(3);
    return true;
}

int CDB::GetRemotePlayerFiles(long long deviceID, std::list<std::unique_ptr<CDBRemotePlayerFile>>& entries) {
    tsm::db::Statement statement = Query("SELECT * FROM RemotePlayerFiles WHERE DeviceID=?1 ORDER BY FileOrder");
    statement.BindInt64(1, deviceID);
    // An entry whose file has gone stays, without its record, until it is removed.
    ReadEntries(*this, statement, entries, false);
    // Counts the whole list, including entries the caller had in it before the call.
    return static_cast<int>(entries.size());
}

int CDB::GetRemotePlayerFilesOfDevices(const std::list<long long>& deviceIDs,
                                       std::list<std::unique_ptr<CDBRemotePlayerFile>>& entries) {
    // The IN list is made of the ids' decimal digits alone.
    std::string list;
    for (long long id : deviceIDs) {
        // Ids 4, 0 and 7 give "4, 7".
        if (id <= 0) continue;
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    }
    if (list.empty()) return static_cast<int>(entries.size());
    // Orders are numbered per renderer, so the queues come interleaved: entries with order 1
    // precede those with order 2, whichever renderer they belong to.
    const std::string sql = "SELECT * FROM RemotePlayerFiles WHERE DeviceID IN (" + list + ") ORDER BY FileOrder";
    tsm::db::Statement statement(m_DB, sql.c_str());
    ReadEntries(*this, statement, entries, true);
    return static_cast<int>(entries.size());
}

// currentOrder reports the order of the current file, not of the one found. Without a current
// file, or with one that is not queued, the first entry is taken in either direction. For an empty
// queue fileID is 0 and file is left as passed.
void CDB::GetAdjacentRemotePlayerFile(long long deviceID, std::unique_ptr<CDBItemFile>& file, long long currentFileID,
                                      bool forward, long long& fileID, int& currentOrder) {
    fileID = 0;
    currentOrder = 0;
    if (currentFileID > 0)
        currentOrder = static_cast<int>(QueryID(
            "SELECT FileOrder FROM RemotePlayerFiles WHERE FileID=?1 and DeviceID=?2", {currentFileID, deviceID}));
    if (currentOrder != 0) {
        // With orders 1, 2 and 3, going forward from 3 finds nothing higher and returns to 1; a
        // single entry leads back to itself.
        fileID = QueryID(forward ? kNextEntry : kPreviousEntry, {deviceID, currentOrder});
        // Past either end the walk wraps to the other one.
        if (fileID == 0) fileID = QueryID(forward ? kFirstEntry : kLastEntry, {deviceID});
    } else {
        fileID = QueryID(kFirstEntry, {deviceID});
    }
    if (fileID > 0) GetItemFile(fileID, file);
}

void CDB::ShuffleRemotePlayerFiles(long long deviceID) {
    // One write transaction from the read to the last insert: other connections see
    // the queue before or after the shuffle, never half of it.
    const bool transaction = BeginTransaction();
    std::vector<CDBRemotePlayerFile> queue;
    {
        // The inner block ends this read before the same rows are deleted.
        tsm::db::Statement statement = Query("SELECT * FROM RemotePlayerFiles WHERE DeviceID=?1");
        statement.BindInt64(1, deviceID);
        while (statement.Ok() && statement.StepRow()) {
            queue.emplace_back();
            ReadRemotePlayerFileRow(statement, &queue.back());
        }
    }
    // Seeded once per thread, so threads share no generator state and need no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::shuffle(queue.begin(), queue.end(), generator);
    // The old rows must go first, or the unique index would refuse the inserts. Numbering restarts
    // at 1, so orders 2, 5 and 9 become 1, 2 and 3, and each file keeps its status.
    Execute("DELETE FROM RemotePlayerFiles WHERE DeviceID=?1", {deviceID});
    int order = 0;
    for (const CDBRemotePlayerFile& entry : queue)
        Execute("INSERT INTO RemotePlayerFiles VALUES(?1, ?2, ?3, ?4)",
                {entry.FileID, deviceID, entry.FileStatus, ++order});
    // Ends the transaction only if this call began it.
    if (transaction) EndTransaction();
}

void CDB::ResetRemotePlayerFiles() {
    Execute("DELETE FROM RemotePlayerFiles WHERE FileID NOT IN (SELECT ID FROM Files)", {});
    Execute("UPDATE RemotePlayerFiles SET FileStatus=?2 WHERE FileStatus=?1",
            {CDBRemotePlayerFile::kPlaying, CDBRemotePlayerFile::kWaiting});
}
