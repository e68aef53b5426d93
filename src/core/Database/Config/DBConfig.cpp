#include "core/Database/Config/DBConfig.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>

#include "core/Database/Sql/ConnectionMap.h"
#include "core/Database/Sql/DBOpen.h"
#include "core/Database/Sql/DBSchemaSteps.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/AppFilePath.h"
#include "core/Records/DBLog.h"
#include "platform/os/DataFolder.h"
#include "platform/runtime/PathUtil.h"

namespace {

tsm::db::ConnectionMap<CDBConfig>& Connections() {
    static auto* map = new tsm::db::ConnectionMap<CDBConfig>();  // outlives every thread's exit release
    return *map;
}

// Set by the first open of the process that succeeds; read and written only while
// an open runs under the map's lock.
std::atomic<bool> s_FirstOpenDone{false};

void ReleaseAtThreadExit() { CDBConfig::ReleaseDB(false); }

constexpr const char* kFileName = "TesmarinMediaConfig.tsm";

// The file a new connection would open.
std::string FilePath() {
    std::string path = CDBConfig::GetDBPath();
    tsm::path::AddTrailingSlash(path);
    return path + kFileName;
}

bool FolderExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

CDBConfig::~CDBConfig() { CloseDatabase(); }

CDBConfig* CDBConfig::GetDB(bool serverFlag, bool check) {
    // The lock is held through the whole open, creation and upgrade included.
    return Connections().Get(
        [&](bool& opened) {
            auto connection = std::make_unique<CDBConfig>(serverFlag);
            opened = connection->OpenDatabase(check);
            return connection;
        },
        &ReleaseAtThreadExit, nullptr,
        [serverFlag, check] {
            return tsm::db::ParkingKey{FilePath(), serverFlag, !check};
        });
}

void CDBConfig::ReleaseDB(bool all) { Connections().Release(all); }

std::string CDBConfig::GetDBPath() { return tsm::os::GetDataFolder(); }

std::string CDBConfig::GetTSMPath() {
    std::string path = GetAppFilePath();
    tsm::path::RemoveFileSpec(path);
    if (!FolderExists(path)) DB_LOG(SEVERE, "CDBConfig::GetTSMPath", "Path not found: %s", path.c_str());
    tsm::path::AddTrailingSlash(path);
    return path;
}

void CDBConfig::CloseParkedConnections(size_t keep) { Connections().CloseParked(keep); }

size_t CDBConfig::HeldConnections() { return Connections().Size(); }

std::string CDBConfig::GetLogsPath() { return tsm::os::GetLogsFolder(); }

bool CDBConfig::OpenDatabase(bool check) {
    std::string path = GetDBPath();
    tsm::path::AddTrailingSlash(path);
    path += kFileName;
    if (tsm::db::OpenDatabaseFile(path, "CDBConfig::OpenDatabase", s_FirstOpenDone, false, &m_DB, &m_Existed) !=
        SQLITE_OK)
        return false;
    // Before creation and upgrade too: their commits need neither a full sync nor
    // to give up at once while the other program writes.
    tsm::db::ApplyConnectionSettings(m_DB);
    if (!m_Existed && !CreateDatabase()) {
        tsm::db::DiscardNewFile(&m_DB, path);
        return false;
    }
    // CreateDatabase finds a file made meanwhile by another connection and then
    // treats it as one that existed.
    if (m_Existed && check && !CheckVersion()) {
        CloseDatabase();
        return false;
    }
    if (!s_FirstOpenDone) {
        LoadParentalRatings();
        s_FirstOpenDone = true;
    }
    return true;
}

void CDBConfig::CloseDatabase() {
    m_Statements.Clear();
    if (m_DB) {
        sqlite3_close(m_DB);
        m_DB = nullptr;
    }
}

bool CDBConfig::GetLogging() {
    tsm::db::Statement read(m_DB, "SELECT Logging FROM Config WHERE ROWID=1");
    return read.StepRow() && read.Bool(0);
}

void CDBConfig::SetLogging(bool logging) {
    tsm::db::Statement write(m_DB, "UPDATE Config SET Logging=?1 WHERE ROWID=1");
    write.BindBool(1, logging).Step();
}
