/*
 * Runs the SQL helper functions against a real database file and checks their result codes
 * together with the exact log records they leave in a Capture. Failures are produced on purpose:
 * locks by a second connection or by a separate sqlite3 process, and file errors by an SQL
 * function that returns them. The retry settings are shared by the whole process, so tests change
 * them in place to count or shorten the pauses, and the fixture puts the defaults back afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBOpen.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using tsm::log::Capture;
using namespace tsm::log;

// POSIX leaves this declaration to the program; it passes our environment on to the spawned
// process.
extern char** environ;

namespace {

class SQLLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As in the programs, whose first open switches SQLite's own error log on for
        // the process: its lines come beside the layer's, whatever case ran first.
        CDBFuncs::ConfigureSQLite("SQLLayerTest");
        ASSERT_EQ(sqlite3_open(dir.File("t.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(CDBFuncs::SQLExecute(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE)"), SQLITE_DONE);
    }
    void TearDown() override {
        sqlite3_close(db);
        // Some tests install a pause function that refers to their local variables. Left in place,
        // it would be called in a later test after those variables are gone.
        CDBFuncs::RetrySettings() = SQLRetrySettings();
    }
    // The records at that level.
    static std::vector<Record> At(const Capture& capture, int level) {
        std::vector<Record> found;
        for (const Record& record : capture.Records())
            if (record.level == level) found.push_back(record);
        return found;
    }
    // Returns -1 if the query cannot be prepared, so a missing table differs from an empty one.
    // The table name is joined into the text because SQL parameters cannot stand for names.
    int Count(const char* table) {
        sqlite3_stmt* s = nullptr;
        std::string sql = std::string("SELECT count(*) FROM ") + table;
        if (!CDBFuncs::SQLPrepare(db, &s, sql.c_str())) return -1;
        CDBFuncs::SQLStep(s);
        int n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return n;
    }

    tsm::test::TempDir dir;
    sqlite3* db = nullptr;
};

TEST_F(SQLLayerTest, OnlyTheFirstOfTwoStatementsRuns) {
    // The result belongs to the first statement; the text after its semicolon is neither run nor
    // reported as an error.
    EXPECT_EQ(CDBFuncs::SQLExecute(db, "INSERT INTO t(name) VALUES('a'); INSERT INTO t(name) VALUES('b')"),
              SQLITE_DONE);
    EXPECT_EQ(Count("t"), 1);
}

TEST_F(SQLLayerTest, CommentOnlyPreparesNothingAndLogsNothing) {
    Capture capture;
    // Starts as a pointer that is not null and must not be used, so the check below proves that
    // SQLPrepare itself clears it.
    sqlite3_stmt* s = reinterpret_cast<sqlite3_stmt*>(1);
    EXPECT_FALSE(CDBFuncs::SQLPrepare(db, &s, "-- nothing here"));
    EXPECT_EQ(s, nullptr);
    // Nothing was executed, so the caller gets an error code, yet no SEVERE line is written for
    // it.
    EXPECT_EQ(CDBFuncs::SQLExecute(db, "  /* nothing */ "), SQLITE_ERROR);
    EXPECT_EQ(capture.Count(SEVERE), 0);
}

TEST_F(SQLLayerTest, MissingTableIsOneSevereLineWithCodeMessageAndText) {
    Capture capture;
    sqlite3_stmt* s = nullptr;
    EXPECT_FALSE(CDBFuncs::SQLPrepare(db, &s, "SELECT * FROM missing WHERE name LIKE 'a%'"));
    const std::vector<Record> records = At(capture, SEVERE);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].function, "CDBFuncs::SQLPrepare");
    EXPECT_STREQ(records[0].sourceFile, "Database");
    // The statement text is not doubled in prepare messages.
    EXPECT_EQ(records[0].message,
              "Error in SQLite statement: 1 (no such table: missing) - SELECT * FROM missing WHERE name LIKE 'a%'");
}

TEST_F(SQLLayerTest, NullStatementAndNullConnection) {
    Capture capture;
    EXPECT_EQ(CDBFuncs::SQLStep(nullptr), SQLITE_ERROR);
    EXPECT_EQ(capture.Count(SEVERE, "SQLite statement pointer is empty!"), 1);
    sqlite3_stmt* s = nullptr;
    EXPECT_FALSE(CDBFuncs::SQLPrepare(nullptr, &s, "SELECT 1"));
    EXPECT_EQ(capture.Count(SEVERE, "Error in SQLite statement:"), 1);
}

TEST_F(SQLLayerTest, UniqueCollisionReturns19WithOneFineLineAndDoubledPercent) {
    ASSERT_EQ(CDBFuncs::SQLExecute(db, "INSERT INTO t(name) VALUES('50%')"), SQLITE_DONE);
    Capture capture;
    // The name column is UNIQUE, so the second identical insert fails. It is logged as FINE, not
    // SEVERE, and the percent sign of '50%' appears doubled in the message.
    EXPECT_EQ(CDBFuncs::SQLExecute(db, "INSERT INTO t(name) VALUES('50%')"), SQLITE_CONSTRAINT);
    EXPECT_EQ(capture.Count(SEVERE), 0);
    ASSERT_EQ(capture.Count(FINE), 1);
    EXPECT_EQ(At(capture, FINE)[0].message,
              "Failed due to constraint violation, retrying: INSERT INTO t(name) VALUES('50%%')");
}

// Another connection holds the write lock for exactly `heldFor` counted tries.
TEST_F(SQLLayerTest, MultipleTriesLineOnlyFromTheThirdTry) {
    // Held for 2 tries, the insert passes on the third and no line is written. Held for 3, it
    // passes on the fourth, and the line gives 3, the number of refused tries.
    for (int heldFor : {2, 3}) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(dir.File("t.db").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(CDBFuncs::SQLExecute(other, "BEGIN IMMEDIATE TRANSACTION"), SQLITE_DONE);
        int pauses = 0;
        // Called after each refused try. Ending the other transaction from here releases the lock
        // after an exact number of tries, whatever the speed of the machine.
        CDBFuncs::RetrySettings().pause = [&] {
            if (++pauses == heldFor) CDBFuncs::SQLExecute(other, "END TRANSACTION");
        };
        Capture capture;
        sqlite3_stmt* s = nullptr;
        ASSERT_TRUE(CDBFuncs::SQLPrepare(db, &s, "INSERT INTO t(name) VALUES(?1)"));
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the temporary
        // string is gone before the step. The value differs in each round, so the UNIQUE column
        // accepts both.
        sqlite3_bind_text(s, 1, std::to_string(heldFor).c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(CDBFuncs::SQLStep(s), SQLITE_DONE);
        sqlite3_finalize(s);
        EXPECT_EQ(pauses, heldFor);
        EXPECT_EQ(capture.Count(FINEST, "Multiple tries: "), heldFor > 2 ? 1 : 0) << heldFor;
        if (heldFor > 2) {
            EXPECT_EQ(capture.Count(FINEST, "Multiple tries: 3 (INSERT INTO t(name) VALUES(?1))"), 1);
        }
        sqlite3_close(other);
    }
}

// A read or open error of the file (a disk that fails for a moment, a file another
// program is replacing) is tried again, each failed step logged, until the statement
// passes: a function that fails with the error the first times stands for the file.
TEST_F(SQLLayerTest, AnInputOutputOrOpenErrorOfAStepIsTriedAgainUntilItPasses) {
    struct Flaky {
        int code;
        int failures;
    };
    for (const int code : {SQLITE_IOERR, SQLITE_CANTOPEN}) {
        Flaky flaky{code, 2};
        // Registering the name again in the second round replaces the first function, whose
        // pointer refers to a Flaky that no longer exists.
        ASSERT_EQ(sqlite3_create_function(
                      db, "flaky", 0, SQLITE_UTF8, &flaky,
                      [](sqlite3_context* context, int, sqlite3_value**) {
                          auto* state = static_cast<Flaky*>(sqlite3_user_data(context));
                          // With failures at 2, the first two calls return the error and the third
                          // returns 7. That explains the two pauses and the two SEVERE lines
                          // expected below.
                          if (state->failures-- > 0) return sqlite3_result_error_code(context, state->code);
                          sqlite3_result_int(context, 7);
                      },
                      nullptr, nullptr),
                  SQLITE_OK);
        int pauses = 0;
        CDBFuncs::RetrySettings().pause = [&] { ++pauses; };
        Capture capture;
        sqlite3_stmt* s = nullptr;
        ASSERT_TRUE(CDBFuncs::SQLPrepare(db, &s, "SELECT flaky()"));
        EXPECT_EQ(CDBFuncs::SQLStep(s), SQLITE_ROW) << code;
        EXPECT_EQ(sqlite3_column_int(s, 0), 7) << code;
        sqlite3_finalize(s);
        EXPECT_EQ(pauses, 2) << code;
        EXPECT_EQ(capture.Count(SEVERE, "Error in SQLite step: " + std::to_string(code)), 2) << code;
    }
}

// The sqlite3 program holds a write transaction open until its input closes.
class LockingProcess {
public:
    // Each failure on the way leaves Locked() false, so a test must check it before relying on the
    // lock.
    explicit LockingProcess(const std::string& file) {
        int in[2];
        if (pipe(in) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        // The child must not keep a copy of the writing end. With one open, its input would never
        // end, and the destructor would wait for it forever.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        std::string path = file;
        char* argv[] = {const_cast<char*>("sqlite3"), path.data(), nullptr};
        if (posix_spawnp(&m_Pid, "sqlite3", &actions, nullptr, argv, environ) != 0) m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Only the child reads from the pipe, so our copy of the reading end is not needed after
        // the spawn.
        close(in[0]);
        m_Input = in[1];
        const char script[] = "BEGIN IMMEDIATE;\nINSERT INTO t(name) VALUES('held');\n";
        // One is subtracted to leave out the zero byte that ends the string, which is no part of
        // the script.
        if (m_Pid < 0 || write(m_Input, script, sizeof script - 1) < 0) return;
        // Wait (at most 5 s) until a writer of ours is refused.
        sqlite3* probe = nullptr;
        sqlite3_open(file.c_str(), &probe);
        for (int i = 0; i < 500 && !m_Locked; ++i) {
            // The probe has no busy time-out, so it is answered at once. If it gets the lock, the
            // child has not taken it yet, and the probe must roll back to let the child in.
            int rc = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_BUSY) {
                m_Locked = true;
            } else {
                sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
                usleep(10000);
            }
        }
        sqlite3_close(probe);
    }
    ~LockingProcess() {
        // Closing the pipe comes first: the end of its input makes sqlite3 exit, dropping its
        // uncommitted row and the lock. Waiting before that would never return.
        if (m_Input >= 0) close(m_Input);
        if (m_Pid > 0) {
            int status;
            waitpid(m_Pid, &status, 0);
        }
    }
    bool Locked() const { return m_Locked; }

private:
    pid_t m_Pid = -1;
    int m_Input = -1;
    bool m_Locked = false;
};

TEST_F(SQLLayerTest, LockOfAnotherProcessEndsInTheLoggedTimeOut) {
    CDBFuncs::SQLExecute(db, "PRAGMA journal_mode=WAL");
    LockingProcess holder(dir.File("t.db"));
    ASSERT_TRUE(holder.Locked());
    CDBFuncs::RetrySettings().maxTries = 100;  // notices at 10, 25 and 50
    CDBFuncs::RetrySettings().pauseMs = 0;
    // Together with the pause of 0 this keeps 100 refused tries short, as each one waits about a
    // millisecond inside SQLite.
    sqlite3_busy_timeout(db, 1);

    Capture capture;
    sqlite3_stmt* s = nullptr;
    ASSERT_TRUE(CDBFuncs::SQLPrepare(db, &s, "INSERT INTO t(name) VALUES('mine')"));
    EXPECT_EQ(CDBFuncs::SQLStep(s), SQLITE_BUSY);
    sqlite3_finalize(s);

    // Levels and messages are compared as one ordered list, so a missing, extra or misplaced line
    // fails the test.
    std::vector<std::pair<int, std::string>> lines;
    for (const auto& r : capture.Records()) lines.emplace_back(r.level, r.message);
    const std::string sql = "INSERT INTO t(name) VALUES('mine')";
    std::vector<std::pair<int, std::string>> expected = {
        {INFO, "SQL query is taking a bit longer than it should (n = 10): " + sql},
        {INFO, "SQL query is taking longer than usual due to a locked database! (n = 25): " + sql},
        {SEVERE, "SQL query is taking longer than usual due to a locked database! (n = 50): " + sql},
        {SEVERE, "Timeout while waiting for SQLite statement! (" + sql + ")"},
        {FINEST, "Multiple tries: 100 (" + sql + ")"},
        {SEVERE, "Error processing SQL: 5 (" + sql + ")"},
    };
    EXPECT_EQ(lines, expected);
}

// The busy time-out of our connections: its whole time when the lock stays, and
// the lock as soon as it goes.
TEST_F(SQLLayerTest, TheBusyTimeOutWaitsItsTimeAndTakesALockThatGoes) {
    ASSERT_EQ(CDBFuncs::SQLExecute(db, "PRAGMA journal_mode=WAL"), SQLITE_ROW);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("t.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };

    ASSERT_EQ(tsm::db::SetBusyTimeout(db, 150), SQLITE_OK);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
    // The lower bound shows that the wait was not cut short, and the upper one leaves room for a
    // busy machine.
    EXPECT_GE(since(start), 150);
    EXPECT_LT(since(start), 2000);

    ASSERT_EQ(tsm::db::SetBusyTimeout(db, 30000), SQLITE_OK);
    // Frees the lock after about 30 ms. Success well below the 30-second limit shows that the
    // waiting connection tries again in between and does not sleep through its whole time.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_LT(since(start), 5000);
    // The thread still uses `other`, so it must have ended before that connection is closed.
    release.join();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST(SQLiteErrorCallbackTest, LevelsByCode) {
    struct Case {
        int code;
        int level;  // 0: no line
    } cases[] = {
        {261, FINER}, {262, FINER}, {517, FINER}, {283, 0}, {SQLITE_SCHEMA, WARNING}, {SQLITE_CORRUPT, WARNING}};
    // The callback takes its first argument as a plain void pointer, so the label is a writable
    // array, not a string literal. It comes back at the front of the message.
    static char main[] = "Main";
    for (const auto& c : cases) {
        Capture capture;
        // Called directly, so codes that are hard to provoke in a real database can be checked
        // too.
        SQLiteErrorCallback(main, c.code, "text");
        auto records = capture.Records();
        if (c.level == 0) {
            EXPECT_TRUE(records.empty()) << c.code;
        } else {
            ASSERT_EQ(records.size(), 1u) << c.code;
            EXPECT_EQ(records[0].level, c.level);
            EXPECT_EQ(records[0].message, "Main: " + std::to_string(c.code) + ": text");
        }
    }
}

}  // namespace
