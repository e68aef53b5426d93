#include "core/Database/Sql/DBOpen.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>

#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Records/DBLog.h"

namespace tsm::db {

int OpenDatabaseFile(const std::string& path, const char* functionText, bool firstOpenDone, bool logPath,
                     sqlite3** db, bool* existed) {
    *db = nullptr;
    if (!firstOpenDone) {
        CDBFuncsSQL::ConfigureSQLite(functionText);
        if (logPath) {
            static std::mutex tempLock;
            std::lock_guard<std::mutex> guard(tempLock);
            if (!sqlite3_temp_directory) {
                std::string folder = path.substr(0, path.rfind('/') + 1);
                sqlite3_temp_directory = sqlite3_mprintf("%s", folder.c_str());
            }
            DB_LOG(INFO, functionText, "DB path: %s", path.c_str());
        }
    }
    struct stat info;
    *existed = ::stat(path.c_str(), &info) == 0;

    // No shared cache: WAL already lets readers run beside the writer, and a shared
    // cache would turn every table lock between our own threads into a retry loop.
    int rc = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        DB_LOG(SEVERE, functionText, "Unable to open database %s: %d (%s)", path.c_str(), rc,
               *db ? sqlite3_errmsg(*db) : sqlite3_errstr(rc));
        sqlite3_close(*db);
        *db = nullptr;
    }
    return rc;
}

void ApplyConnectionSettings(sqlite3* db) {
    sqlite3_busy_timeout(db, CDBFuncsSQL::RetrySettings().busyTimeoutMs);
    // In WAL mode NORMAL keeps the file consistent and spares an fsync per commit.
    CDBFuncsSQL::SQLExecute(db, "PRAGMA synchronous=NORMAL");
}

}  // namespace tsm::db
