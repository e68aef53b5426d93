/*
 * Opens, creates, upgrades and cleans the helper database, which holds work queues, transcoding
 * and streaming rows and a Config row that both programs use. GetDB hands out connections through
 * one process-wide map, and a new one goes through OpenDatabase. That path creates the schema in a
 * new file or checks the version of an existing one, then clears leftover rows. Two process-wide
 * flags keep the check and the clean-up from being repeated by later connections, so the order in
 * which OpenDatabase sets them matters.
 */
#include "core/Database/Helper/DBHelper.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

#include "core/Database/Sql/ConnectionMap.h"
#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Sql/DBOpen.h"
#include "core/Database/Sql/DBSchemaSteps.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBLog.h"

namespace {

tsm::db::ConnectionMap<CDBHelper>& Connections() {
    static auto* map = new tsm::db::ConnectionMap<CDBHelper>();  // outlives every thread's exit release
    return *map;
}

// A plain function, so that GetDB can pass its address to the map as the thread-exit hook.
void ReleaseAtThreadExit() { CDBHelper::ReleaseDB(false); }

constexpr const char* kFileName = "TesmarinMediaHelper.tsm";

// The file a new connection would open; empty before the folder is known.
std::string FilePath() { return CDBBase::s_PathToDBs.empty() ? std::string() : CDBBase::s_PathToDBs + kFileName; }

// Once per process: the first open that fully succeeded, and the clean-up of this
// program's leftover rows (begun by the first open that got that far).
std::atomic<bool> s_FirstOpenDone{false};
std::atomic<bool> s_CleanUpDone{false};

// Guards s_Clock, which one thread may replace while another is asking for the time.
std::mutex s_ClockLock;
std::function<tsm::OleDateTime()> s_Clock;

// This statement and the next two are named because creation and the upgrade steps 118 and 140
// both run them; an upgraded file thus gets the same tables as a new one.
constexpr const char* kCreateOnlineQueue =
    "CREATE TABLE OnlineQueue (ID INTEGER PRIMARY KEY,FileID INTEGER,FileType INTEGER,OnlineSource INTEGER,FileTitle,"
    "FileArtist,FileAlbum,ProcessingType)";
constexpr const char* kCreateOnlineQueueStatus =
    "CREATE TABLE OnlineQueueStatus (OnlineSource INTEGER,LastSent INTEGER)";
constexpr const char* kCreateUpdateIDs = "CREATE TABLE UpdateIDs (FolderID INTEGER UNIQUE)";

// New files get their schema from here and skip the upgrade steps, so a column added in
// RunUpgradeStep must be listed here as well. The order of the Config columns also matters:
// InsertConfigRow fills them by position.
constexpr const char* kCreateTables[] = {
    "CREATE TABLE Config (Version INTEGER,Logging,ServerName,ServerPort INTEGER,TranscodingMaxSize INTEGER,"
    "TranscodingMaxAge INTEGER,AllowConnection INTEGER,DefaultParental INTEGER,UseOnlyMAC INTEGER,"
    "PlayCountPercent INTEGER,UpdateFoldersWhileStreaming INTEGER,DefaultCodepage INTEGER)",
    "CREATE TABLE ItemsToProcess (ItemID INTEGER,ItemType INTEGER,ItemSubtype INTEGER,Path,Duration INTEGER,"
    "ThumbnailID INTEGER,Status INTEGER,FileOrigin INTEGER,IsMaintain INTEGER,Setting1 INTEGER,Setting2 INTEGER,"
    "Setting3 INTEGER,Setting4 INTEGER,Setting5 INTEGER,Setting6 INTEGER,Setting7 INTEGER,Setting8 INTEGER,"
    "Setting9 INTEGER)",
    "CREATE TABLE ProcessingFolders (FolderID INTEGER,Path,FileCount INTEGER,CurrentCount INTEGER,"
    "FileOrigin INTEGER,ParentID INTEGER,ActionType INTEGER)",
    "CREATE TABLE CriteriaItemsToProcess (ItemID INTEGER,ItemType INTEGER,Status INTEGER)",
    "CREATE TABLE FoldersToProcess (ID INTEGER PRIMARY KEY,FolderID INTEGER,Title,ParentID INTEGER,Type INTEGER)",
    "CREATE TABLE Transcoding (ID INTEGER PRIMARY KEY,FileID INTEGER,DeviceID INTEGER,FilePath,FileTitle,"
    "FileType INTEGER,FileSubtype INTEGER,FileDuration INTEGER,CurrentDuration INTEGER,CurrentFps INTEGER,"
    "CurrentBitrate INTEGER,Origin INTEGER,StartTime,Status INTEGER,TranscodingPath,ContainerID,ContainerName,"
    "VideoCodecID,VideoCodecName,VideoStreamID INTEGER,AudioCodecID,AudioCodecName,AudioStreamID INTEGER,"
    "SubtitleCodecID,SubtitleCodecName,SubtitleStreamID INTEGER,IsRemuxing INTEGER,AudioSync INTEGER,"
    "OverwriteExisting INTEGER,AspectRatio INTEGER,Upscale INTEGER,FrameRate INTEGER,DeviceSystem INTEGER)",
    "CREATE TABLE Streaming (ID INTEGER PRIMARY KEY,FileID INTEGER,DeviceID INTEGER,FilePath,FileTitle,"
    "FileType INTEGER,FileSubtype INTEGER,FileDuration INTEGER,CurrentByte INTEGER,TotalBytes INTEGER,"
    "Origin INTEGER,StartTime,LastSent,Processing INTEGER,Visible INTEGER,PlayCountSet INTEGER,"
    "TranscodingID INTEGER,StatusSeconds INTEGER)",
    kCreateOnlineQueue,
    kCreateOnlineQueueStatus,
    kCreateUpdateIDs,
};

// One row per output path: the insert of a second row for a rendition that is
// already being made fails, in whichever program tries it.
constexpr const char* kCreateTranscodingPathIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS Transcoding1 ON Transcoding (TranscodingPath)";

// Run after the tables exist. Streaming1 is unique, so one file can have only one streaming row
// per device.
constexpr const char* kCreateIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ItemsToProcess1 ON ItemsToProcess (ItemID)",
    "CREATE INDEX IF NOT EXISTS ItemsToProcess2 ON ItemsToProcess (Status)",
    "CREATE INDEX IF NOT EXISTS ProcessingFolders1 ON ProcessingFolders (FolderID)",
    "CREATE INDEX IF NOT EXISTS ProcessingFolders2 ON ProcessingFolders (FileCount, CurrentCount)",
    "CREATE INDEX IF NOT EXISTS CriteriaItemsToProcess1 ON CriteriaItemsToProcess (ItemID)",
    "CREATE INDEX IF NOT EXISTS FoldersToProcess1 ON FoldersToProcess (Title, ParentID, Type)",
    "CREATE UNIQUE INDEX IF NOT EXISTS Streaming1 ON Streaming (FileID, DeviceID)",
    kCreateTranscodingPathIndex,
};

constexpr const char* kInsertOnlineSource = "INSERT INTO OnlineQueueStatus VALUES(?1, ?2)";

// The pacing row of an online service, last asked now.
bool InsertOnlineSource(tsm::db::Statement& insert, int source) {
    // LastSent is declared INTEGER but gets a double. SQLite turns it into an integer only when
    // nothing is lost, so 45000.5 keeps its fraction and with it the time of day.
    return insert.BindInt(1, source).BindDouble(2, CDBHelper::Now().Value()).StepDone();
}

bool InsertOnlineSources(sqlite3* db) {
    // The same two sources that upgrade steps 118 and 126 add to older files.
    for (int source : {2, 5}) {
        tsm::db::Statement insert(db, kInsertOnlineSource);
        if (!InsertOnlineSource(insert, source)) return false;
    }
    return true;
}

bool InsertConfigRow(sqlite3* db) {
    // Twelve placeholders for the twelve Config columns, but only the first six are bound. SQLite
    // stores NULL for the rest, AllowConnection to DefaultCodepage, until something sets them.
    tsm::db::Statement insert(db, "INSERT INTO Config VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    return insert.BindInt(1, CDBHelper::kVersion)
        .BindInt(2, 0)
        .BindText(3, "Tesmarin Media")
        .BindInt(4, 53180)
        .BindInt(5, 80)
        .BindInt(6, 0)
        .StepDone();
}

}  // namespace

CDBHelper::~CDBHelper() { CloseDatabase(); }

CDBHelper* CDBHelper::GetDB(bool serverFlag) {
    return Connections().Get(
        [&](bool& opened) {
            // The connection must be constructed before s_PathToDBs is read: in the first
            // connection of the process it is the base constructor that fills the folder. A failed
            // open still returns the object, and opened tells the map about the failure.
            auto connection = std::make_unique<CDBHelper>(serverFlag);
            opened = connection->OpenDatabase(s_PathToDBs);
            return connection;
        },
        &ReleaseAtThreadExit, "CDBHelper::GetDB",
        [serverFlag] {
            // Built on request and not once, because its parts change while the program runs: the
            // path is empty until the first constructor has run, and the flag turns true after the
            // first complete open.
            return tsm::db::ParkingKey{FilePath(), serverFlag, s_FirstOpenDone.load()};
        });
}

void CDBHelper::ReleaseDB(bool all) { Connections().Release(all); }

// The lock is held while the replacement clock runs, so that clock must not call Now or
// SetClockForTests itself.
tsm::OleDateTime CDBHelper::Now() {
    std::lock_guard<std::mutex> guard(s_ClockLock);
    return s_Clock ? s_Clock() : tsm::OleDateTime::GetCurrentTime();
}

void CDBHelper::CloseParkedConnections(size_t keep) { Connections().CloseParked(keep); }

// An empty function brings back the real time.
void CDBHelper::SetClockForTests(std::function<tsm::OleDateTime()> clock) {
    std::lock_guard<std::mutex> guard(s_ClockLock);
    s_Clock = std::move(clock);
}

// With both flags down, the next open checks the version and cleans up again, as in a freshly
// started process.
void CDBHelper::ForgetFirstOpenForTests() {
    s_FirstOpenDone = false;
    s_CleanUpDone = false;
}

// Pretends the clean-up has already run, so later opens skip CleanUpOwnRows. It has an effect only
// if called before the first open gets that far.
void CDBHelper::LeaveProgramRowsAlone() { s_CleanUpDone = true; }

bool CDBHelper::OpenDatabase(std::string folder) {
    // The folder must end in "/", as s_PathToDBs does, because the name is simply appended.
    const std::string path = folder + kFileName;
    if (tsm::db::OpenDatabaseFile(path, "CDBHelper::OpenDatabase", s_FirstOpenDone, true, &m_DB, &m_Existed) !=
        SQLITE_OK) {
        DB_LOG(SEVERE, "CDBHelper::OpenDatabase", "Unable to open DB: %s", path.c_str());
        return false;
    }
    // Before creation and upgrade too: their commits need neither a full sync nor
    // to give up at once while the other program writes.
    tsm::db::ApplyConnectionSettings(m_DB);
    // A file made here needs no version check, since InsertConfigRow has just stored kVersion in
    // it.
    if (!m_Existed && !CreateDatabase()) {
        DB_LOG(SEVERE, "CDBHelper::OpenDatabase", "Unable to create tables!");
        tsm::db::DiscardNewFile(&m_DB, path);
        return false;
    }
    // CreateDatabase treats a file made meanwhile by the other program as existing.
    if (m_Existed && !s_FirstOpenDone && !CheckVersion()) {
        DB_LOG(SEVERE, "CDBHelper::OpenDatabase", "Unable to update database!");
        CloseConnection();
        return false;
    }
    // The exchange sets the flag and returns the old value in one step, so of several threads
    // opening at once a single one cleans up. The others go on without waiting for it to finish.
    if (!s_CleanUpDone.exchange(true)) CleanUpOwnRows();
    // Set last: an open that failed further up leaves the flag false, and the next attempt checks
    // the version again.
    s_FirstOpenDone = true;
    return true;
}

// Returns nothing to OpenDatabase, so a clean-up statement that fails does not stop the open.
void CDBHelper::CleanUpOwnRows() {
    DeleteOwnTranscodings();
    FailInterruptedItems();
    DeleteOwnStreamings();
    // A streaming-status pass cut short by the end of either program leaves the
    // Processing flag on the rows, and both programs skip their passes while it is
    // set: every program start clears it, so a dead program cannot stop them for good.
    CDBFuncsSQL::SQLExecute(m_DB, "UPDATE Streaming SET Processing=0");
}

void CDBHelper::CloseDatabase() { CloseConnection(); }

bool CDBHelper::CreateDatabase() {
    if (!tsm::db::SetNewFilePragmas(m_DB)) return false;
    // False means the other program got to the new file first. Reporting success with m_Existed
    // set sends OpenDatabase on to CheckVersion in place of creating the tables a second time.
    if (!tsm::db::BeginCreation(m_DB)) {
        m_Existed = true;
        return true;
    }
    // The chain stops at the first failure, so the commit is reached only when tables, first rows
    // and indexes are all in place. After a failure OpenDatabase discards the file.
    return tsm::db::ExecuteAll(m_DB, kCreateTables) && InsertConfigRow(m_DB) && InsertOnlineSources(m_DB) &&
           tsm::db::ExecuteAll(m_DB, kCreateIndexes) && tsm::db::CommitCreation(m_DB);
}

// The index is looked for after every successful version check, not in a numbered step, so a file
// that already has the current version but lacks the index gets it too.
bool CDBHelper::CheckVersion() {
    return tsm::db::CheckVersionAndUpgrade(m_DB, kVersion, "CDBHelper::CheckVersion",
                                           [this](int version) { return RunUpgradeStep(version); }) &&
           AddTranscodingPathIndex();
}

bool CDBHelper::AddTranscodingPathIndex() {
    {
        // The inner block ends the read statement before the transaction below begins.
        tsm::db::Statement read(m_DB, "SELECT 1 FROM sqlite_master WHERE type='index' AND name='Transcoding1'");
        if (read.StepRow()) return true;
    }
    // A file made before the index may hold several rows for one output: the first
    // claim stays.
    if (!BeginTransaction()) return false;
    // The duplicates must go first, because a unique index cannot be built over them. With rows 3
    // and 7 for one path and row 5 for another, the subquery yields 3 and 5, and row 7 is deleted.
    // Rows with a NULL path stay: a unique index in SQLite accepts any number of NULLs.
    const bool done =
        CDBFuncsSQL::SQLExecute(m_DB,
                                "DELETE FROM Transcoding WHERE TranscodingPath IS NOT NULL AND ID NOT IN (SELECT "
                                "MIN(ID) FROM Transcoding WHERE TranscodingPath IS NOT NULL GROUP BY "
                                "TranscodingPath)") == SQLITE_DONE &&
        CDBFuncsSQL::SQLExecute(m_DB, kCreateTranscodingPathIndex) == SQLITE_DONE;
    if (!done) {
        // Brings back the deleted rows if the index could not be made.
        CDBFuncsSQL::SQLExecute(m_DB, "ROLLBACK TRANSACTION");
        return false;
    }
    return CDBFuncsSQL::SQLExecute(m_DB, "COMMIT TRANSACTION") == SQLITE_DONE;
}

// Applies the changes that belong to one version number; CheckVersionAndUpgrade calls it through
// the lambda in CheckVersion. Numbers without a case have no schema change and go straight to
// Finish, whose result decides whether the step counts as done.
bool CDBHelper::RunUpgradeStep(int version) {
    tsm::db::UpgradeStep step(m_DB, version, "CDBHelper::CheckVersion");
    // A source row that cannot even be prepared is skipped, like an ALTER TABLE.
    auto addOnlineSource = [&](int source) {
        tsm::db::Statement insert(m_DB, kInsertOnlineSource);
        if (insert.Ok() && !InsertOnlineSource(insert, source)) step.Fail();
    };
    switch (version) {
        case 105:
            step.Run("ALTER TABLE ItemsToProcess ADD COLUMN Setting5");
            break;
        case 106:
            step.Run("ALTER TABLE ItemsToProcess ADD COLUMN Setting6");
            step.Run("ALTER TABLE ItemsToProcess ADD COLUMN Setting7");
            break;
        case 110:
            step.Run("ALTER TABLE Config ADD COLUMN PlayCountPercent");
            break;
        case 111:
            step.Run("ALTER TABLE ItemsToProcess ADD COLUMN Setting8");
            break;
        case 112:
            step.Run("ALTER TABLE ItemsToProcess ADD COLUMN Setting9");
            break;
        case 113:
            step.Run("ALTER TABLE Config ADD COLUMN UpdateFoldersWhileStreaming");
            // The added column is NULL in the existing row, which would read as 0 and so as off;
            // this turns the option on for upgraded files.
            step.Run("UPDATE Config SET UpdateFoldersWhileStreaming=1");
            break;
        case 114:
            step.Run("ALTER TABLE Streaming ADD COLUMN StatusSeconds");
            break;
        case 116:
            step.Run("ALTER TABLE Transcoding ADD COLUMN FrameRate");
            break;
        case 118:
            step.Execute(kCreateOnlineQueue);
            step.Execute(kCreateOnlineQueueStatus);
            // A file from before this version gets source 2 here and source 5 at step 126, ending
            // with the same two rows that InsertOnlineSources writes.
            addOnlineSource(2);
            break;
        case 126:
            addOnlineSource(5);
            break;
        case 132:  // the table made at 118 has the column already
            step.Run("ALTER TABLE OnlineQueue ADD COLUMN ProcessingType");
            break;
        case 134:
            step.Run("ALTER TABLE Transcoding ADD COLUMN DeviceSystem");
            break;
        case 140:
            step.Execute(kCreateUpdateIDs);
            break;
        default:  // a step that only moves the version on
            break;
    }
    return step.Finish();
}
