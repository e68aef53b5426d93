#pragma once
// The creation and upgrade steps the configuration and helper files share.
//
// Creation runs in one write transaction; a creation that fails is rolled back and
// the half-made file removed, so the next start creates it again instead of
// refusing a file without tables. Each upgrade step commits its statements
// together with its new version, so a step that fails half-way, or a program
// that dies during it, leaves the file at the previous version, where the next
// start runs the whole step again.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>

struct sqlite3;

namespace tsm::db {

// The pragmas of a new file: WAL (must answer a row), then synchronous, page size
// and read_uncommitted (each must complete).
bool SetNewFilePragmas(sqlite3* db);

// Runs each statement through the SQL layer; false at the first that does not complete.
bool ExecuteAll(sqlite3* db, const char* const* statements, size_t count);
template <size_t N>
bool ExecuteAll(sqlite3* db, const char* const (&statements)[N]) {
    return ExecuteAll(db, statements, N);
}

// Takes the write lock for creating the schema. False when the file already holds
// tables: another connection (perhaps the other program) created it since this one
// found it missing; the lock is released again and the file counts as existing.
bool BeginCreation(sqlite3* db);
// Commits the creation; false when the commit fails.
bool CommitCreation(sqlite3* db);
// Rolls a failed creation back, closes the connection and deletes the file with
// its -wal and -shm companions.
void DiscardNewFile(sqlite3** db, const std::string& path);

// What the version read from a file's Config row calls for; the refusals are
// logged under `functionText`.
enum class VersionCheck { current, upgrade, refused };
VersionCheck ClassifyVersion(int version, int current, const char* functionText);
// Reads Config.Version of the first row: false when the statement cannot be
// prepared; 0 when there is no row.
bool ReadVersion(sqlite3* db, int& version);

// The whole version check: reads the version, refuses what it must, and runs
// `step(version)` for every version from the file's up to `current`. False when the
// file is refused or a step fails (the step has logged why).
bool CheckVersionAndUpgrade(sqlite3* db, int current, const char* functionText, const std::function<bool(int)>& step);

// One upgrade step from `from` to `to` (from + 1 when 0), in its own transaction.
// After the first statement that fails, the others of the step are skipped.
class UpgradeStep {
public:
    UpgradeStep(sqlite3* db, int from, const char* functionText, int to = 0);
    ~UpgradeStep();
    UpgradeStep(const UpgradeStep&) = delete;
    UpgradeStep& operator=(const UpgradeStep&) = delete;

    // Runs a statement that may already have been applied: one that cannot be
    // prepared (a column that exists) is skipped. When `checked`, a statement that
    // runs but does not complete makes the step bad.
    void Run(const char* sql, bool checked = true) { Run(sql, {}, checked); }
    // The same with values bound to ?1, ?2...
    void Run(const char* sql, std::initializer_list<long long> values, bool checked = true);
    // Runs a statement that must complete, also failing the step when it cannot be
    // prepared (a table that exists); returns whether it completed.
    bool Execute(const char* sql);
    // For statements with bound values, run by the caller on Connection().
    void Fail() { m_Good = false; }
    sqlite3* Connection() const { return m_DB; }
    bool Good() const { return m_Good; }

    // A good step writes its new version and commits, logging "Updated to version";
    // a bad one rolls back and logs "Failed to upgrade from version" unless `silent`.
    // Returns whether the step is committed.
    bool Finish(bool silent = false);

private:
    sqlite3* m_DB;
    int m_From;
    int m_To;
    const char* m_Function;
    bool m_InTransaction = false;
    bool m_Good = true;
    bool m_Finished = false;
};

}  // namespace tsm::db
