#include "core/Database/Sql/DBOpen.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Records/DBLog.h"

namespace tsm::db {

namespace {

// The pauses of one wait, in microseconds; the last repeats.
constexpr int kBusyPausesUs[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 25000};
constexpr int kBusyPauses = sizeof(kBusyPausesUs) / sizeof(kBusyPausesUs[0]);

// Called by SQLite with the number of earlier calls for the same lock; 0 gives up.
int WaitForLock(void* timeoutMs, int calls) {
    const int64_t limitUs = static_cast<int64_t>(reinterpret_cast<intptr_t>(timeoutMs)) * 1000;
    int64_t waitedUs = 0;
    for (int n = 0; n < std::min(calls, kBusyPauses); ++n) waitedUs += kBusyPausesUs[n];
    if (calls > kBusyPauses) waitedUs += static_cast<int64_t>(calls - kBusyPauses) * kBusyPausesUs[kBusyPauses - 1];
    const int64_t pauseUs = std::min<int64_t>(kBusyPausesUs[std::min(calls, kBusyPauses - 1)], limitUs - waitedUs);
    if (pauseUs <= 0) return 0;
    timespec pause{static_cast<time_t>(pauseUs / 1000000), static_cast<long>(pauseUs % 1000000) * 1000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    return 1;
}

}  // namespace

int SetBusyTimeout(sqlite3* db, int timeoutMs) {
    if (timeoutMs <= 0) return sqlite3_busy_handler(db, nullptr, nullptr);
    return sqlite3_busy_handler(db, WaitForLock, reinterpret_cast<void*>(static_cast<intptr_t>(timeoutMs)));
}

int OpenDatabaseFile(const std::string& path, const char* functionText, bool firstOpenDone, bool logPath, sqlite3** db,
                     bool* existed) {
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
    SetBusyTimeout(db, CDBFuncsSQL::RetrySettings().busyTimeoutMs);
    // In WAL mode NORMAL keeps the file consistent and spares an fsync per commit.
    CDBFuncsSQL::SQLExecute(db, "PRAGMA synchronous=NORMAL");
}

}  // namespace tsm::db
