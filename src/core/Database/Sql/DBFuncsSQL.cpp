#include "core/Database/Sql/DBFuncsSQL.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "core/Records/DBLog.h"
#include "platform/os/SharedFolder.h"

namespace {

// SQLite's own opens of the database files and the -wal, -shm and -journal files
// beside them: a file it makes takes the group and mode of its folder before any
// other program can open it, so the service user and a desktop user of the data
// folder's group both write to every one of them, whichever made it and whatever
// its umask. (SQLite gives a new -wal or -shm the mode of the database file, but
// the group of the process that made it.)
int OpenSharedFile(const char* path, int flags, int mode) { return tsm::os::SharedFolder::OpenFile(path, flags, mode); }

void Pause() {
    const SQLRetrySettings& settings = CDBFuncsSQL::RetrySettings();
    if (settings.pause) return settings.pause();
    int ms = settings.pauseMs;
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool IsLockCode(int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; }

// The statement's text for a message of SQLStep, with "%" written "%%".
std::string StepText(sqlite3_stmt* statement) {
    const char* sql = sqlite3_sql(statement);
    std::string text;
    for (const char* p = sql ? sql : ""; *p; ++p) {
        text += *p;
        if (*p == '%') text += '%';
    }
    return text;
}

}  // namespace

SQLRetrySettings& CDBFuncsSQL::RetrySettings() {
    static SQLRetrySettings settings;
    return settings;
}

bool CDBFuncsSQL::SQLPrepare(sqlite3* db, sqlite3_stmt** statement, const char* sql) {
    *statement = nullptr;
    const std::string text = sql ? sql : "";
    if (!db) {
        // A connection whose open failed has no handle; SQLite itself would crash on it.
        DB_LOG(SEVERE, "CDBFuncs::SQLPrepare", "Error in SQLite statement: %d (%s) - %s", SQLITE_MISUSE,
               "no database connection", text.c_str());
        return false;
    }
    const int maxTries = RetrySettings().maxTries;
    int tries = 0;
    int rc;
    for (;;) {
        rc = sqlite3_prepare_v2(db, text.c_str(), -1, statement, nullptr);
        if (!IsLockCode(rc)) break;
        ++tries;
        Pause();
        if (tries >= maxTries) break;
    }
    if (tries > 2)
        DB_LOG(FINER, "CDBFuncs::SQLPrepare", "Waited to prepare SQLite statement %d tries (%s)", tries, text.c_str());
    if (rc != SQLITE_OK) {
        DB_LOG(SEVERE, "CDBFuncs::SQLPrepare", "Error in SQLite statement: %d (%s) - %s", rc, sqlite3_errmsg(db),
               text.c_str());
        if (*statement) {
            sqlite3_finalize(*statement);
            *statement = nullptr;
        }
        return false;
    }
    return *statement != nullptr;
}

int CDBFuncsSQL::SQLStep(sqlite3_stmt* statement) {
    if (!statement) {
        DB_LOG(SEVERE, "CDBFuncs::SQLStep", "SQLite statement pointer is empty!");
        return SQLITE_ERROR;
    }
    const int maxTries = RetrySettings().maxTries;
    const int firstNotice = maxTries / 10, secondNotice = maxTries / 4, lastNotice = maxTries / 2;
    int tries = 0;
    int rc = sqlite3_step(statement);
    for (;;) {
        if (rc == SQLITE_LOCKED || rc == SQLITE_IOERR || rc == SQLITE_CANTOPEN) {
            if (rc != SQLITE_LOCKED)
                DB_LOG(SEVERE, "CDBFuncs::SQLStep", "Error in SQLite step: %d (%s)", rc, StepText(statement).c_str());
            rc = sqlite3_reset(statement);
        } else if (rc != SQLITE_BUSY) {
            break;
        }
        ++tries;
        Pause();
        if (tries == firstNotice)
            DB_LOG(INFO, "CDBFuncs::SQLStep", "SQL query is taking a bit longer than it should (n = %d): %s", tries,
                   StepText(statement).c_str());
        else if (tries == secondNotice)
            DB_LOG(INFO, "CDBFuncs::SQLStep",
                   "SQL query is taking longer than usual due to a locked database! (n = %d): %s", tries,
                   StepText(statement).c_str());
        else if (tries == lastNotice)
            DB_LOG(SEVERE, "CDBFuncs::SQLStep",
                   "SQL query is taking longer than usual due to a locked database! (n = %d): %s", tries,
                   StepText(statement).c_str());
        if (tries >= maxTries) break;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED && rc != SQLITE_IOERR && rc != SQLITE_CANTOPEN) break;
        rc = sqlite3_step(statement);
    }
    if (tries >= maxTries)
        DB_LOG(SEVERE, "CDBFuncs::SQLStep", "Timeout while waiting for SQLite statement! (%s)",
               StepText(statement).c_str());
    if (tries > 2) DB_LOG(FINEST, "CDBFuncs::SQLStep", "Multiple tries: %d (%s)", tries, StepText(statement).c_str());
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    if (rc == SQLITE_CONSTRAINT) {
        DB_LOG(FINE, "CDBFuncs::SQLStep", "Failed due to constraint violation, retrying: %s",
               StepText(statement).c_str());
        return SQLITE_CONSTRAINT;
    }
    DB_LOG(SEVERE, "CDBFuncs::SQLStep", "Error processing SQL: %d (%s)", rc, StepText(statement).c_str());
    return rc;
}

int CDBFuncsSQL::SQLExecute(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    int rc = SQLITE_ERROR;
    if (SQLPrepare(db, &statement, sql)) rc = SQLStep(statement);
    sqlite3_finalize(statement);
    return rc;
}

void CDBFuncsSQL::ConfigureSQLite(const char* functionText) {
    static std::once_flag once;
    std::call_once(once, [functionText] {
        static char argument[] = "Main";
        int rc = sqlite3_config(SQLITE_CONFIG_LOG, SQLiteErrorCallback, static_cast<void*>(argument));
        if (rc != SQLITE_OK) DB_LOG(SEVERE, functionText, "SQLITE_CONFIG_LOG: %d", rc);
        rc = sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        if (rc != SQLITE_OK) DB_LOG(SEVERE, functionText, "SQLITE_CONFIG_MULTITHREAD: %d", rc);
        // The memory statistics (no one reads them, and no heap limit is set) take one
        // process-wide lock on every allocation: the threads answering renderers
        // would wait on each other for it.
        rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        if (rc != SQLITE_OK) DB_LOG(SEVERE, functionText, "SQLITE_CONFIG_MEMSTATUS: %d", rc);
        // Without it every new page cache starts with a block of twenty pages (85 KiB),
        // also the one of each temporary b-tree a statement makes for an IN list:
        // several for each page a renderer browses, made and freed in between the
        // blocks that stay.
        rc = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        if (rc != SQLITE_OK) DB_LOG(SEVERE, functionText, "SQLITE_CONFIG_PAGECACHE: %d", rc);
        sqlite3_initialize();
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall ||
            vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&OpenSharedFile)) != SQLITE_OK)
            DB_LOG(SEVERE, functionText, "SQLite's open not replaced: new files take this program's group and umask");
    });
}

void SQLiteErrorCallback(void* argument, int code, const char* message) {
    const char* name = argument ? static_cast<const char*>(argument) : "";
    switch (code) {
        case SQLITE_BUSY_RECOVERY:       // 261
        case SQLITE_LOCKED_SHAREDCACHE:  // 262
        case SQLITE_BUSY_SNAPSHOT:       // 517
            DB_LOG(FINER, "SQLiteErrorCallback", "%s: %d: %s", name, code, message ? message : "");
            break;
        case SQLITE_NOTICE_RECOVER_WAL:  // 283: a WAL file was replayed at open
            break;
        default:
            DB_LOG(WARNING, "SQLiteErrorCallback", "%s: %d: %s", name, code, message ? message : "");
    }
}
