#include <sqlite3.h>

#include <atomic>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Main/ListingChanges.h"
#include "core/Database/Sql/ConnectionMap.h"
#include "core/Database/Sql/DBIdList.h"
#include "core/Database/Sql/DBOpen.h"
#include "core/Database/Sql/DBSchemaSteps.h"
#include "core/Records/DBLog.h"
#include "core/Records/NaturalSort.h"
#include "platform/runtime/PathUtil.h"

namespace {

tsm::db::ConnectionMap<CDB>& Connections() {
    static auto* map = new tsm::db::ConnectionMap<CDB>();  // outlives every thread's exit release
    return *map;
}

// Set by the first open of the process that succeeds; written only while an open
// runs under the map's lock. Until then no parked connection is taken: the first
// open checks the file.
std::atomic<bool> s_FirstOpenDone{false};
thread_local bool t_MapFile = false;
// How long after a commit of the library's own connections the threads that answer
// renderers read without the map. A connection drops its whole map at its first read
// after another connection's commit and faults every page back in, one by one: the
// first page of a large container then costs 8-11 ms mapped, 3 ms read through the
// page cache. While a scan commits several times a second nearly every page comes
// after a commit.
std::atomic<long long> s_MapQuietMs{2000};

void ReleaseAtThreadExit() { CDB::ReleaseDB(false); }

constexpr const char* kFileName = "TesmarinMediaMain.tsm";

// The file a new connection would open; empty before the folder is known.
std::string FilePath() {
    if (CDB::s_PathToDBs.empty()) return {};
    std::string folder = CDB::s_PathToDBs;
    tsm::path::AddTrailingSlash(folder);
    return folder + kFileName;
}

}  // namespace

CDB::~CDB() { CloseDatabase(); }

CDB* CDB::GetDB(bool serverFlag) {
    // The lock is held through the whole open, creation and version check included.
    CDB* db = Connections().Get(
        [&](bool& opened) {
            auto connection = std::make_unique<CDB>(serverFlag);
            opened = connection->OpenDatabase(s_PathToDBs);
            return connection;
        },
        &ReleaseAtThreadExit, "CDB::GetDB",
        [serverFlag] {
            return tsm::db::ParkingKey{FilePath(), serverFlag, s_FirstOpenDone.load()};
        });
    // A parked connection may come from a thread of the other kind; a map is given up
    // while the library is being written, and switched only between transactions.
    const bool mapped = t_MapFile && !tsm::db::ListingChanges::CommittedWithin(s_MapQuietMs.load());
    if (db && db->m_FileMapped != mapped && tsm::db::IsAtRest(db->m_DB)) db->MapFile(mapped);
    return db;
}

void CDB::MapFileOnThisThread() { t_MapFile = true; }

void CDB::SetMapQuietTime(long long milliseconds) { s_MapQuietMs.store(milliseconds); }

void CDB::MapFile(bool mapped) {
    if (!m_DB) return;
    CDBFuncs::SQLExecute(m_DB, mapped ? "PRAGMA mmap_size=268435456" : "PRAGMA mmap_size=0");
    m_FileMapped = mapped;
}

void CDB::ReleaseDB(bool all) {
    std::lock_guard<std::recursive_mutex> guard(Connections().Lock());
    Connections().Release(all);
    if (all) CDBFuncs::ReleaseDefaultFolders();
}

void CDB::CloseParkedConnections(size_t keep) { Connections().CloseParked(keep); }

bool CDB::OpenDatabase(std::string folder) {
    tsm::path::AddTrailingSlash(folder);
    const std::string path = folder + kFileName;
    if (!s_FirstOpenDone) CDBFuncs::InitDefaultFolders();

    int rc = tsm::db::OpenDatabaseFile(path, "CDB::OpenDatabase", s_FirstOpenDone, true, &m_DB, &m_Existed);
    if (rc != SQLITE_OK) {
        DB_LOG(SEVERE, "CDB::OpenDatabase", "Unable to open DB (%d): %s", rc, path.c_str());
        return false;
    }
    // The title order index is kept in the collation's order: creating or
    // upgrading the file already writes it.
    if (sqlite3_create_collation(m_DB, "DBNaturalSort", SQLITE_UTF8, nullptr, DBNaturalSortCollation) != SQLITE_OK) {
        DB_LOG(SEVERE, "CDB::OpenDatabase", "Unable to create sorting collation!");
        CloseDatabase();
        return false;
    }
    if (!tsm::db::RegisterIdList(m_DB)) {
        DB_LOG(SEVERE, "CDB::OpenDatabase", "Unable to create the id list function!");
        CloseDatabase();
        return false;
    }
    if (!m_Existed && !CreateTables()) {
        DB_LOG(SEVERE, "CDB::OpenDatabase", "Unable to create tables!");
        // A half-made file would be refused as a library at every later start.
        m_Statements.Clear();
        tsm::db::DiscardNewFile(&m_DB, path);
        return false;
    }
    // CreateTables finds a file made meanwhile by another connection and then
    // treats it as one that existed.
    if (m_Existed && !s_FirstOpenDone && !CheckVersion()) {
        DB_LOG(SEVERE, "CDB::OpenDatabase", "Unable to update database!");
        CloseDatabase();
        return false;
    }
    // A connection whose open failed is closed rather than left half set up: its
    // statements then fail at once. The libraries load in the background: a start
    // answers requests that need none of them meanwhile.
    if (!m_FFmpegHelper->InitializeLater()) {
        DB_LOG(SEVERE, "CDB::OpenDatabase", "Unable to initialize FFmpeg libraries or functions!");
        CloseDatabase();
        return false;
    }
    // Once the schema is complete: the triggers name its tables. Without them the
    // connection's commits drop every cached listing, as another program's do.
    if (!tsm::db::ListingChanges::Watch(m_DB))
        DB_LOG(WARNING, "CDB::OpenDatabase", "Unable to watch listing changes: %s", sqlite3_errmsg(m_DB));
    tsm::db::ApplyConnectionSettings(m_DB);
    s_FirstOpenDone = true;
    return true;
}

void CDB::CloseDatabase() {
    // Cached statements keep the connection busy; they go first.
    m_Statements.Clear();
    CloseConnection();
}

bool CDB::Execute(const char* sql, std::initializer_list<long long> ids) {
    tsm::db::Statement statement = Query(sql);
    int index = 1;
    for (long long id : ids) statement.BindInt64(index++, id);
    return statement.Ok() && statement.StepDone();
}

long long CDB::QueryID(const char* sql, std::initializer_list<long long> ids) {
    tsm::db::Statement statement = Query(sql);
    int index = 1;
    for (long long id : ids) statement.BindInt64(index++, id);
    return statement.Ok() && statement.StepRow() ? statement.Int64(0) : 0;
}
