/*
 * Drives a connection map that keeps one SQLite connection for each thread, and checks what
 * becomes of it when the thread ends, releases it or cannot open its file. TestDB gives the map a
 * factory, an exit release and a parking key, and numbers its objects, so a test can ask whether
 * one is deleted without touching its pointer. With parking off, an ended thread's connection is
 * deleted; with it on, a connection at rest waits for a later thread using the same file. The map
 * and the static settings outlive a test, so the fixture releases and restores them after each
 * one.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/ConnectionMap.h"
#include "core/Database/Sql/DBOpen.h"
#include "core/Database/Sql/DBStatement.h"
#include "support/TempDir.h"

using namespace tsm::log;

namespace {

// A connection class built the way the three database classes are.
class TestDB : public CDBBase {
public:
    // Serials identify objects better than addresses do, because the allocator may give a new
    // object the address of a deleted one. Counting starts at 1, so the 0 in OnNewThread means
    // that no connection was obtained.
    explicit TestDB(bool server) : CDBBase(server), serial(++s_Serial) {
        std::lock_guard<std::mutex> guard(s_AliveLock);
        s_Alive.insert(serial);
    }
    // Runs in whichever thread deletes the object, which with a full release is not the one that
    // opened it; hence the lock around the shared set.
    ~TestDB() {
        std::lock_guard<std::mutex> guard(s_AliveLock);
        s_Alive.erase(serial);
    }
    static bool Alive(int serial) {
        std::lock_guard<std::mutex> guard(s_AliveLock);
        return s_Alive.count(serial) != 0;
    }

    // The factory reports through `opened` whether the file could be opened, and returns the
    // object in either case. After a failure the caller therefore still gets a non-null object,
    // whose GetConnection() is null.
    static TestDB* GetDB(bool server) {
        return Map().Get(
            [&](bool& opened) {
                auto db = std::make_unique<TestDB>(server);
                opened = db->Open();
                return db;
            },
            &ReleaseAtExit, "TestDB::GetDB",
            [server] {
                // Built from the static members when the lambda runs, so a test that changes
                // s_FileName or s_Parking affects later keys without making a new map.
                return tsm::db::ParkingKey{s_Parking ? s_PathToDBs + s_FileName : std::string(), server, true};
            });
    }
    // With false only the calling thread's connection is given up, and parked if it may be; with
    // true those of all threads go, and the parked ones too.
    static void ReleaseDB(bool all) { Map().Release(all); }
    static size_t OpenCount() { return Map().Size(); }
    static size_t ParkedCount() { return Map().ParkedCount(); }
    static void CloseParked(size_t keep) { Map().CloseParked(keep); }

    // The settings are applied only after a successful open, since there is no usable handle
    // before that.
    bool Open() {
        bool existed;
        if (tsm::db::OpenDatabaseFile(s_PathToDBs + s_FileName, "TestDB::OpenDatabase", false, true, &m_DB, &existed) !=
            SQLITE_OK)
            return false;
        tsm::db::ApplyConnectionSettings(m_DB);
        return true;
    }

    const int serial;
    static inline std::atomic<int> s_Serial{0};
    static inline std::string s_FileName = "test.tsm";
    static inline bool s_Parking = false;  // as the three database classes, which name their file
    static inline std::mutex s_AliveLock;
    static inline std::set<int> s_Alive;  // serials of the objects not yet deleted

private:
    // The map is allocated once and never deleted, so a thread that ends late in the process can
    // still release its connection into it.
    static tsm::db::ConnectionMap<TestDB>& Map() {
        static auto* map = new tsm::db::ConnectionMap<TestDB>();
        return *map;
    }
    static void ReleaseAtExit() { ReleaseDB(false); }
};

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { CDBBase::s_PathToDBs = dir.Path(); }
    // Releasing everything comes before the file name is restored. Otherwise connections to the
    // old temporary folder would be left for the next test.
    void TearDown() override {
        TestDB::ReleaseDB(true);
        TestDB::s_FileName = "test.tsm";
        TestDB::s_Parking = false;
    }
    // The serial of the connection a new thread gets, after running `use` on it.
    static int OnNewThread(const std::function<void(TestDB&)>& use = {}) {
        // The join waits for the thread's exit release as well, so on return the connection is
        // already parked or deleted. The serial is copied out because the object itself may be
        // gone by then.
        int serial = 0;
        std::thread([&] {
            TestDB* db = TestDB::GetDB(true);
            serial = db->serial;
            if (use) use(*db);
        }).join();
        return serial;
    }
    tsm::test::TempDir dir;
};

TEST_F(ConnectionTest, OneConnectionPerThreadAndFreshOnesInOtherThreads) {
    TestDB* mine = TestDB::GetDB(true);
    EXPECT_EQ(TestDB::GetDB(true), mine);
    EXPECT_TRUE(mine->IsServer());

    TestDB* theirs = nullptr;
    sqlite3* theirHandle = nullptr;
    int theirSerial = 0;
    std::thread other([&] {
        theirs = TestDB::GetDB(true);
        theirHandle = theirs->GetConnection();
        theirSerial = theirs->serial;
        EXPECT_EQ(TestDB::OpenCount(), 2u);
    });
    other.join();
    // The other thread's object is deleted by now, so only the copies made inside the thread are
    // compared; `theirs` must not be followed here.
    EXPECT_NE(theirSerial, mine->serial);
    EXPECT_NE(theirHandle, mine->GetConnection());
    EXPECT_EQ(TestDB::OpenCount(), 1u) << "a thread's connection goes with the thread";
}

// A library load on another thread (the media libraries take a second or more)
// holds the dynamic loader's lock; a new thread's first connection must not wait
// for it, or a request arriving meanwhile would.
TEST_F(ConnectionTest, ANewThreadsFirstConnectionDoesNotWaitForALibraryLoad) {
    // Two files serve as signals: the library creates one when its load has begun, and its load is
    // held until the test creates the other.
    const std::string entered = dir.File("entered");
    const std::string gate = dir.File("gate");
    ::setenv("TSM_SLOW_LOAD_ENTERED", entered.c_str(), 1);
    ::setenv("TSM_SLOW_LOAD_GATE", gate.c_str(), 1);
    std::thread load([] {
        if (void* library = ::dlopen(TSM_SLOW_LOAD, RTLD_NOW | RTLD_LOCAL)) ::dlclose(library);
    });
    // Gives the load up to 30 seconds to begin (3000 waits of 10 ms). Opening a connection earlier
    // would prove nothing, as the loader's lock might not be held yet.
    for (int waited = 0; waited < 3000 && !std::filesystem::exists(entered); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(entered));

    std::promise<bool> opened;
    std::future<bool> result = opened.get_future();
    std::thread other([&] { opened.set_value(TestDB::GetDB(true)->GetConnection() != nullptr); });
    // The outcome is noted while the load is still held. Once the gate exists, a connection that
    // had been waiting would succeed too, and the test could not tell the difference.
    const bool done = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Creates the empty gate file. It must come before the joins, or the loading thread, and a
    // connection waiting for it, would never end.
    std::ofstream{gate};
    other.join();
    load.join();
    ::unsetenv("TSM_SLOW_LOAD_ENTERED");
    ::unsetenv("TSM_SLOW_LOAD_GATE");
    // Checked only after both joins, because a failed ASSERT returns at once and destroying a
    // thread that is still joinable ends the program.
    ASSERT_TRUE(done) << "the connection waited for the library load";
    EXPECT_TRUE(result.get());
}

TEST_F(ConnectionTest, ConnectionsRunWithNormalSyncAndTheBusyTimeOut) {
    sqlite3* db = TestDB::GetDB(false)->GetConnection();
    sqlite3_stmt* s = nullptr;
    ASSERT_TRUE(CDBFuncs::SQLPrepare(db, &s, "PRAGMA synchronous"));
    ASSERT_EQ(CDBFuncs::SQLStep(s), SQLITE_ROW);
    // SQLite reports NORMAL as 1; FULL, its usual default, would be 2.
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);
    sqlite3_finalize(s);
    EXPECT_TRUE(TestDB::GetDB(false)->BeginTransaction());
    TestDB::GetDB(false)->EndTransaction();
}

TEST_F(ConnectionTest, AReusedThreadIdGetsAFreshConnection) {
    int first = 0, second = 0;
    std::thread a([&] {
        // Both threads claim the same id, as happens when the system reuses one. An entry left
        // behind by the first would be found by the second and hand it the old connection.
        tsm::db::OverrideThreadIdForTests(4242);
        first = TestDB::GetDB(true)->serial;
    });
    a.join();
    std::thread b([&] {
        tsm::db::OverrideThreadIdForTests(4242);
        second = TestDB::GetDB(true)->serial;
    });
    b.join();
    EXPECT_NE(first, second);
    EXPECT_EQ(TestDB::OpenCount(), 0u);
}

TEST_F(ConnectionTest, AFileThatCannotBeOpenedIsTriedAgainOnEachCallAndItsStatementsFail) {
    // The folder does not exist, and SQLite creates a missing file but not a missing folder, so
    // each open fails.
    TestDB::s_FileName = "missing-folder/test.tsm";
    Capture capture;
    TestDB* first = TestDB::GetDB(true);
    TestDB* second = TestDB::GetDB(true);
    EXPECT_EQ(capture.Count(SEVERE, "Unable to open database"), 2);
    // The first object may still be in use by whoever got it: it is handed out again.
    EXPECT_EQ(second, first);
    // A failed object is kept for its thread but does not count as an open connection.
    EXPECT_EQ(TestDB::OpenCount(), 0u);
    EXPECT_EQ(CDBFuncs::SQLExecute(second->GetConnection(), "SELECT 1"), SQLITE_ERROR);
    EXPECT_EQ(capture.Count(SEVERE, "Error in SQLite statement:"), 1);
}

TEST_F(ConnectionTest, AFailedOpensObjectLivesUntilItsThreadIsReleased) {
    std::thread([&] {
        TestDB::s_FileName = "later/test.tsm";
        TestDB* failed = TestDB::GetDB(true);
        // Taken while the object surely exists, so that its deletion can be checked at the end
        // without reading through `failed`.
        const int serial = failed->serial;
        for (int attempt = 0; attempt < 2; ++attempt) TestDB::GetDB(true);
        // From here the same path can be opened. The next call makes a new object instead of
        // opening the failed one in place, which is why `failed` still has no connection.
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("later")));
        TestDB* opened = TestDB::GetDB(true);
        EXPECT_NE(opened->GetConnection(), nullptr);
        EXPECT_TRUE(TestDB::Alive(serial)) << "a caller may still hold the failed object";
        EXPECT_EQ(failed->GetConnection(), nullptr);
        TestDB::ReleaseDB(false);
        EXPECT_FALSE(TestDB::Alive(serial));
    }).join();
}

TEST_F(ConnectionTest, ReleaseWithoutAConnectionDoesNothingAndReleaseAllEmptiesTheMap) {
    TestDB::ReleaseDB(false);
    TestDB::GetDB(true);
    std::atomic<bool> done{false};
    std::atomic<bool> opened{false};
    std::thread holder([&] {
        TestDB::GetDB(true);
        opened = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(TestDB::OpenCount(), 2u);
    // Deletes the holder's connection from this thread. That is possible only because the holder
    // does not use its pointer again after setting `opened`; it merely waits for `done`.
    TestDB::ReleaseDB(true);
    EXPECT_EQ(TestDB::OpenCount(), 0u);
    done = true;
    holder.join();  // its exit release finds nothing left to release
    EXPECT_EQ(TestDB::OpenCount(), 0u);
}

TEST_F(ConnectionTest, AnEndedThreadsConnectionAtRestGoesToTheNextThreadOfItsFileOnly) {
    TestDB::s_Parking = true;
    // The table is created here so that later threads, on whatever connection they get, can count
    // its rows.
    const int first = OnNewThread([](TestDB& db) { CDBFuncs::SQLExecute(db.GetConnection(), "CREATE TABLE t(x)"); });
    EXPECT_TRUE(TestDB::Alive(first));
    EXPECT_EQ(TestDB::ParkedCount(), 1u);
    EXPECT_EQ(OnNewThread(), first) << "statements and all, the connection serves the next thread";
    EXPECT_EQ(TestDB::ParkedCount(), 1u);

    // A thread that ends inside a transaction: its changes are rolled back with the
    // connection, never handed to the next thread to commit.
    const int inTransaction = OnNewThread([](TestDB& db) {
        ASSERT_TRUE(db.BeginTransaction());
        CDBFuncs::SQLExecute(db.GetConnection(), "INSERT INTO t VALUES(1)");
    });
    EXPECT_EQ(inTransaction, first);
    EXPECT_FALSE(TestDB::Alive(inTransaction));
    // Starts at -1 so that a count that failed to run is not mistaken for the expected 0 rows.
    int rows = -1;
    const int next = OnNewThread([&](TestDB& db) {
        EXPECT_TRUE(sqlite3_get_autocommit(db.GetConnection()));
        tsm::db::Statement count(db.GetConnection(), "SELECT COUNT(*) FROM t");
        if (count.StepRow()) rows = count.Int(0);
    });
    EXPECT_NE(next, first);
    EXPECT_EQ(rows, 0);

    // Another file, or a file put in the first one's place, gets a connection of its own.
    TestDB::s_FileName = "other.tsm";
    EXPECT_NE(OnNewThread(), next);
    TestDB::s_FileName = "test.tsm";
    // The path in the key stays the same, but the next open creates a different file there. A
    // connection reused by path alone would go on writing to the deleted one.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir.File(std::string("test.tsm") + suffix));
    const int replaced = OnNewThread();
    EXPECT_NE(replaced, next);
    EXPECT_EQ(OnNewThread(), replaced);

    // ReleaseDB parks the calling thread's connection too; releasing all closes the parked ones.
    const int mine = TestDB::GetDB(true)->serial;
    EXPECT_EQ(mine, replaced);
    // The object survives a release by its own thread because it is parked, whereas with parking
    // off the same call would delete it.
    TestDB::ReleaseDB(false);
    EXPECT_TRUE(TestDB::Alive(mine));
    TestDB::ReleaseDB(true);
    EXPECT_FALSE(TestDB::Alive(mine));
    EXPECT_EQ(TestDB::ParkedCount(), 0u);
}

// A burst of requests on three threads at once parks three connections; when the
// process goes quiet, all but the one parked last are closed.
TEST_F(ConnectionTest, ClosingParkedConnectionsKeepsTheOneOpenedFirst) {
    TestDB::s_Parking = true;
    std::vector<int> serials(3, 0);
    std::atomic<int> opened{0}, released{0};
    std::vector<std::thread> burst;
    for (int i = 0; i < 3; ++i)
        burst.emplace_back([i, &serials, &opened, &released] {
            // Opened one after the other, the first parked first.
            while (opened.load() < i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            serials[i] = TestDB::GetDB(true)->serial;
            ++opened;
            while (released.load() <= i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (opened.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // One thread ends (and parks) after the other.
    for (int i = 0; i < 3; ++i) {
        // Thread i waits while `released` is at most i, so the value i + 1 frees that thread and
        // no later one. Joining it before the next step fixes the parking order as 0, 1, 2.
        released = i + 1;
        burst[i].join();
    }
    EXPECT_EQ(std::set<int>(serials.begin(), serials.end()).size(), 3u);
    EXPECT_EQ(TestDB::ParkedCount(), 3u);

    TestDB::CloseParked(1);
    EXPECT_EQ(TestDB::ParkedCount(), 1u);
    const int survivor = OnNewThread();
    // Of the three, the connection that was opened and parked first is the one kept, and the next
    // thread is served by it.
    EXPECT_EQ(survivor, serials[0]);
    for (int serial : serials) EXPECT_EQ(TestDB::Alive(serial), serial == survivor) << serial;
    TestDB::CloseParked(0);
    EXPECT_FALSE(TestDB::Alive(survivor));
}

TEST_F(ConnectionTest, AParkedConnectionGivesBackItsPageCacheAndStillReadsTheCurrentRows) {
    TestDB::s_Parking = true;
    // Asks SQLite how many bytes of page cache this one connection holds at the moment.
    auto cacheUsed = [](sqlite3* db) {
        int used = 0, highest = 0;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        return used;
    };
    int filled = 0;
    const int first = OnNewThread([&](TestDB& db) {
        sqlite3* connection = db.GetConnection();
        CDBFuncs::SQLExecute(connection, "CREATE TABLE t(x TEXT)");
        // Makes 2000 rows of 200 characters, about 400,000 bytes of text, well above the 204,800
        // bytes that the cache must exceed below.
        CDBFuncs::SQLExecute(connection,
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                             "INSERT INTO t SELECT printf('%0200d', i) FROM n");
        tsm::db::Statement count(connection, "SELECT COUNT(*) FROM t WHERE x <> ''");
        ASSERT_TRUE(count.StepRow());
        filled = cacheUsed(connection);
    });
    ASSERT_GT(filled, 200 * 1024) << "the rows were read through the page cache";

    // Written by another connection while the first one was parked.
    sqlite3* other = nullptr;
    // Opened directly and not through the map, so the first connection stays parked while the row
    // is written.
    ASSERT_EQ(sqlite3_open_v2(dir.File("test.tsm").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    CDBFuncs::SQLExecute(other, "INSERT INTO t VALUES('late')");
    sqlite3_close(other);

    int parkedCache = -1, rows = -1;
    EXPECT_EQ(OnNewThread([&](TestDB& db) {
                  // Measured before the count, which would read the pages in again and hide
                  // whether parking had freed them.
                  parkedCache = cacheUsed(db.GetConnection());
                  tsm::db::Statement count(db.GetConnection(), "SELECT COUNT(*) FROM t WHERE x <> ''");
                  if (count.StepRow()) rows = count.Int(0);
              }),
              first);
    EXPECT_LT(parkedCache, filled / 4);
    // The 2000 rows and the late one. A connection that still relied on its old pages would answer
    // 2000.
    EXPECT_EQ(rows, 2001);
}

TEST_F(ConnectionTest, AConnectionIsAtRestOnlyWithoutATransactionOrAStatementBeingStepped) {
    sqlite3* db = TestDB::GetDB(true)->GetConnection();
    for (const char* sql : {"CREATE TABLE t(x)", "INSERT INTO t VALUES(1)", "INSERT INTO t VALUES(2)"})
        CDBFuncs::SQLExecute(db, sql);
    EXPECT_TRUE(tsm::db::IsAtRest(db));
    {
        tsm::db::Statement reading(db, "SELECT x FROM t");
        ASSERT_TRUE(reading.StepRow());
        EXPECT_FALSE(tsm::db::IsAtRest(db)) << "a statement being stepped holds a read snapshot";
        // Resetting ends the read without destroying the statement, so prepared statements may
        // stay with a connection that is at rest.
        reading.Reset();
        EXPECT_TRUE(tsm::db::IsAtRest(db));
    }
    ASSERT_TRUE(TestDB::GetDB(true)->BeginTransaction());
    EXPECT_FALSE(tsm::db::IsAtRest(db));
    TestDB::GetDB(true)->EndTransaction();
    EXPECT_TRUE(tsm::db::IsAtRest(db));
    EXPECT_FALSE(tsm::db::IsAtRest(nullptr));
}

}  // namespace
