#include "core/Database/Sql/DBSchemaSteps.h"

#include <sqlite3.h>
#include <unistd.h>

#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBLog.h"

namespace tsm::db {

bool SetNewFilePragmas(sqlite3* db) {
    return CDBFuncsSQL::SQLExecute(db, "PRAGMA journal_mode = WAL;") == SQLITE_ROW &&
           CDBFuncsSQL::SQLExecute(db, "PRAGMA synchronous = NORMAL;") == SQLITE_DONE &&
           CDBFuncsSQL::SQLExecute(db, "PRAGMA page_size = 4096;") == SQLITE_DONE &&
           CDBFuncsSQL::SQLExecute(db, "PRAGMA read_uncommitted = 1;") == SQLITE_DONE;
}

bool ExecuteAll(sqlite3* db, const char* const* statements, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (CDBFuncsSQL::SQLExecute(db, statements[i]) != SQLITE_DONE) return false;
    return true;
}

bool BeginCreation(sqlite3* db) {
    // Immediate: a second creator waits here until the first has committed, and
    // then sees its tables instead of failing on them.
    CDBFuncsSQL::SQLExecute(db, "BEGIN IMMEDIATE TRANSACTION;");
    Statement count(db, "SELECT COUNT(*) FROM sqlite_master");
    if (!count.StepRow() || count.Int64(0) == 0) return true;
    CDBFuncsSQL::SQLExecute(db, "ROLLBACK;");
    return false;
}

bool CommitCreation(sqlite3* db) { return CDBFuncsSQL::SQLExecute(db, "COMMIT;") == SQLITE_DONE; }

void DiscardNewFile(sqlite3** db, const std::string& path) {
    if (*db) {
        // Autocommit is off while a transaction is open; otherwise there is nothing to roll back.
        if (!sqlite3_get_autocommit(*db)) CDBFuncsSQL::SQLExecute(*db, "ROLLBACK;");
        sqlite3_close(*db);
        *db = nullptr;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

VersionCheck ClassifyVersion(int version, int current, const char* functionText) {
    // Equality is tested first. With current 105, a file at 103 is upgraded, while 99 and 106 are
    // refused.
    if (version == current) return VersionCheck::current;
    if (version < 100) {
        DB_LOG(SEVERE, functionText, "This file is not a recognized Tesmarin Media database!");
        return VersionCheck::refused;
    }
    if (version > current) {
        DB_LOG(SEVERE, functionText,
               "You are trying to open a newer database (%d) with an old Tesmarin Media copy (%d)!", version, current);
        return VersionCheck::refused;
    }
    DB_LOG(INFO, functionText, "Database versions do not match: %d vs %d, updating...", version, current);
    return VersionCheck::upgrade;
}

bool ReadVersion(sqlite3* db, int& version) {
    Statement read(db, "SELECT * FROM Config LIMIT 1");
    if (!read.Ok()) return false;
    // The version must stay the first column of Config, since it is read by position.
    version = read.StepRow() ? read.Int(0) : 0;
    return true;
}

bool CheckVersionAndUpgrade(sqlite3* db, int current, const char* functionText, const std::function<bool(int)>& step) {
    int version = 0;
    if (!ReadVersion(db, version)) return false;
    switch (ClassifyVersion(version, current, functionText)) {
        case VersionCheck::current:
            return true;
        case VersionCheck::refused:
            return false;
        case VersionCheck::upgrade:
            break;
    }
    // Each good step moves the file on by one version.
    for (; version < current; ++version)
        if (!step(version)) return false;
    return true;
}

UpgradeStep::UpgradeStep(sqlite3* db, int from, const char* functionText, int to)
    : m_DB(db), m_From(from), m_To(to ? to : from + 1), m_Function(functionText) {
    DB_LOG(INFO, m_Function, "Updating from version: %d", m_From);
    // Without the transaction (the other program holds the file too long) the step
    // still runs, statement by statement.
    m_InTransaction = CDBFuncsSQL::SQLExecute(m_DB, "BEGIN IMMEDIATE TRANSACTION;") == SQLITE_DONE;
}

UpgradeStep::~UpgradeStep() {
    // A step left unfinished but still good is committed here, not rolled back; call Fail() before
    // leaving early to prevent that.
    if (!m_Finished) Finish(true);
}

void UpgradeStep::Run(const char* sql, std::initializer_list<long long> values, bool checked) {
    if (!m_Good) return;
    Statement statement(m_DB, sql);
    if (!statement.Ok()) return;
    int index = 1;
    for (long long value : values) statement.BindInt64(index++, value);
    // StepDone() stands first so that the statement runs even when its result is not checked.
    if (!statement.StepDone() && checked) m_Good = false;
}

bool UpgradeStep::Execute(const char* sql) {
    if (!m_Good) return false;
    const bool done = CDBFuncsSQL::SQLExecute(m_DB, sql) == SQLITE_DONE;
    if (!done) m_Good = false;
    return done;
}

bool UpgradeStep::Finish(bool silent) {
    // Set before any work, so the destructor does not finish the step a second time.
    m_Finished = true;
    if (m_Good) {
        Statement version(m_DB, "UPDATE Config SET Version=?1");
        m_Good = version.BindInt(1, m_To).StepDone();
    }
    // The version is written before the commit, so both become permanent together. A failed commit
    // turns the step bad and falls through to the rollback.
    if (m_Good && m_InTransaction) m_Good = CDBFuncsSQL::SQLExecute(m_DB, "COMMIT;") == SQLITE_DONE;
    if (m_Good) {
        DB_LOG(INFO, m_Function, "Updated to version: %d", m_To);
        return true;
    }
    // SQLite ends the transaction by itself after some errors, such as a full disk; a ROLLBACK
    // would then fail.
    if (m_InTransaction && !sqlite3_get_autocommit(m_DB)) CDBFuncsSQL::SQLExecute(m_DB, "ROLLBACK;");
    if (!silent) DB_LOG(SEVERE, m_Function, "Failed to upgrade from version: %d", m_From);
    return false;
}

}  // namespace tsm::db
