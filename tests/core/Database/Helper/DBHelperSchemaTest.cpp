// A new helper file, the upgrade of an old one, refused files, and what the first
// open of a program does to the rows it left behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "core/Database/Helper/DBHelperTestSupport.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;
using tsm::test::Names;
using tsm::test::RawDB;

namespace {

// Checks what opening the helper database does to its file: a new one is built at version 143, one
// at version 100 is upgraded, unsuitable ones are refused, and rows left by an earlier run are
// cleaned up. This work belongs to the first open of a process, so the tests drop the connection
// and forget that first open to play a new process. Between two opens a raw connection alters the
// file, and afterwards it reads the result. The Config columns are listed here because both the
// new and the upgraded file are compared with them.
const std::vector<std::string> kConfigColumns = {"Version INTEGER",
                                                 "Logging",
                                                 "ServerName",
                                                 "ServerPort INTEGER",
                                                 "TranscodingMaxSize INTEGER",
                                                 "TranscodingMaxAge INTEGER",
                                                 "AllowConnection INTEGER",
                                                 "DefaultParental INTEGER",
                                                 "UseOnlyMAC INTEGER",
                                                 "PlayCountPercent INTEGER",
                                                 "UpdateFoldersWhileStreaming INTEGER",
                                                 "DefaultCodepage INTEGER"};

using Rows = std::vector<std::vector<std::string>>;

class HelperSchemaTest : public tsm::test::HelperTest {
protected:
    // Builds the old file through a raw connection before the helper opens it. The extra SQL is
    // appended, so it runs on the finished version 100 tables.
    void LoadV100(const std::string& extra = "") {
        RawDB(File()).Exec(tsm::test::ReadFixture("helper-v100.sql") + extra);
    }
    // Opens as the first connection of a new server process.
    bool OpenAsNewProcess() {
        // Both calls are needed. Without the release this thread would get its open connection
        // back, and without forgetting the first open the version would not be checked again. A
        // null connection means that the open was refused.
        CDBHelper::ReleaseDB(true);
        CDBHelper::ForgetFirstOpenForTests();
        return Server()->GetConnection() != nullptr;
    }
};

TEST_F(HelperSchemaTest, ANewFileHoldsTheSchemaAndFirstRows) {
    ASSERT_NE(Server()->GetConnection(), nullptr);
    RawDB raw(File());
    EXPECT_EQ(raw.Value("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.Value("PRAGMA page_size"), "4096");
    tsm::test::ExpectGoldenSchema(raw, "helper-schema.txt", kConfigColumns);
    EXPECT_EQ(
        raw.Rows("SELECT * FROM Config"),
        (Rows{{"143", "0", "Tesmarin Media", "53180", "80", "0", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}}));
    // The times are the 45678.5 of the fixture's clock, so the first rows take their time from the
    // clock the test sets.
    EXPECT_EQ(raw.Rows("SELECT OnlineSource, LastSent FROM OnlineQueueStatus ORDER BY rowid"),
              (Rows{{"2", "45678.5"}, {"5", "45678.5"}}));
}

TEST_F(HelperSchemaTest, AVersion100FileIsUpgradedStepByStep) {
    LoadV100();
    Capture capture;
    ASSERT_TRUE(OpenAsNewProcess());
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Database versions do not match: 100 vs 143, updating..."), 1);
    // One step for each version from 100 to 142, so 143 - 100 = 43 lines of each kind.
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Updating from version: "), 43);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Updated to version: "), 43);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to upgrade"), 0);

    RawDB raw(File());
    tsm::test::ExpectGoldenColumnNames(raw, "helper-schema.txt");
    auto config = Names(raw.Columns("Config"));
    // Sorted on both sides, so only the set of column names counts here and not their order.
    std::sort(config.begin(), config.end());
    auto expected = Names(kConfigColumns);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(config, expected);
    EXPECT_EQ(raw.Rows("SELECT Version, UpdateFoldersWhileStreaming FROM Config"), (Rows{{"143", "1"}}));
    EXPECT_EQ(raw.Rows("SELECT OnlineSource FROM OnlineQueueStatus ORDER BY rowid"), (Rows{{"2"}, {"5"}}));
    // The queued file kept its row; its new switches are empty.
    EXPECT_EQ(raw.Rows("SELECT ItemID, Setting2, Setting9 FROM ItemsToProcess"), (Rows{{"42", "1", "NULL"}}));
}

TEST_F(HelperSchemaTest, AFailingStepIsRolledBackWholeAndRunAgainNextTime) {
    // Step 118 makes OnlineQueue, then fails on an OnlineQueueStatus that is there already.
    LoadV100("CREATE TABLE OnlineQueueStatus (OnlineSource INTEGER,LastSent INTEGER);");
    Capture capture;
    EXPECT_FALSE(OpenAsNewProcess());
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to upgrade from version: 118"), 1);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unable to update database!"), 1);
    {
        RawDB raw(File());
        // The steps before 118 are kept, so the version stands at 118, while the OnlineQueue table
        // made inside the failing step is gone. Each step therefore stands or falls by itself.
        EXPECT_EQ(raw.Int("SELECT Version FROM Config"), 118);
        EXPECT_EQ(raw.Int("SELECT COUNT(*) FROM sqlite_master WHERE name='OnlineQueue'"), 0);
        // Removes the obstacle, so the next open can take up the upgrade at step 118 and reach
        // 143.
        raw.Exec("DROP TABLE OnlineQueueStatus");
    }
    EXPECT_TRUE(OpenAsNewProcess());
    EXPECT_EQ(RawDB(File()).Int("SELECT Version FROM Config"), 143);
}

TEST_F(HelperSchemaTest, NewerOlderRowlessAndEmptyFilesAreRefused) {
    // A copy of the shared list, so the case added below stays in this test.
    auto cases = tsm::test::kRefusedFiles;
    cases.push_back({"DROP TABLE Config", "Unable to update database!"});  // the version read cannot be prepared
    for (const tsm::test::RefusedFile& c : cases) {
        SCOPED_TRACE(c.change);
        // Each round starts by making a good file, then closes the connection so that the change
        // is made while the helper does not have the file open.
        ASSERT_TRUE(OpenAsNewProcess());
        CDBHelper::ReleaseDB(true);
        RawDB(File()).Exec(c.change);
        Capture capture;
        EXPECT_FALSE(OpenAsNewProcess());
        EXPECT_EQ(capture.Count(tsm::log::SEVERE, c.message), 1);
        CDBHelper::ReleaseDB(true);
        // The write-ahead log and its shared memory file have to go with the database, so that
        // nothing of this round reaches the new file of the next.
        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((File() + suffix).c_str());
    }
}

TEST_F(HelperSchemaTest, OnlyTheFirstOpenOfAProcessChecksTheVersion) {
    ASSERT_NE(Server()->GetConnection(), nullptr);
    RawDB(File()).Exec("UPDATE Config SET Version=99");
    bool opened = false;
    // Connections are kept per thread, so a new thread really opens the file again. It succeeds
    // with version 99 in the file because the process has had its first open already.
    std::thread other([&] { opened = CDBHelper::GetDB(true)->GetConnection() != nullptr; });
    other.join();
    EXPECT_TRUE(opened);
}

TEST_F(HelperSchemaTest, EachProgramCleansUpOnlyItsOwnRowsAtItsFirstOpen) {
    ASSERT_TRUE(OpenAsNewProcess());
    CDBHelper::ReleaseDB(true);
    // This connection stays open through both starts and sees what each of them commits.
    RawDB raw(File());
    // (row, Origin, Status) of both programs, as two programs that died left them.
    raw.Exec(
        "INSERT INTO Transcoding (ID, Origin, Status) VALUES (1, 1, 1), (2, 1, 3), (3, 1, 9), (4, 2, 3), (5, 2, 1);"
        "INSERT INTO ItemsToProcess (ItemID, Status, FileOrigin, ThumbnailID) VALUES (11, 2, 1, 0), (12, 3, 2, 0), "
        "(13, 0, 1, 0), (14, 5, 1, 0), (15, 4, 1, -1), (16, 1, 1, 0);"
        "INSERT INTO ProcessingFolders (FolderID, FileOrigin) VALUES (21, 1), (22, 2);"
        "INSERT INTO Streaming (ID, FileID, DeviceID, Origin, Processing) VALUES (31, 1, 1, 1, 1), (32, 2, 1, 2, 1);");

    ASSERT_TRUE(OpenAsNewProcess());  // the server starts
    // Rows 2 and 3 go, as they are the server's own and not merely queued. Row 1 waits with status
    // 1, and rows 4 and 5 belong to the desktop program.
    EXPECT_EQ(raw.Rows("SELECT ID FROM Transcoding ORDER BY ID"), (Rows{{"1"}, {"4"}, {"5"}}));
    // Under analysis when the program died: once more, but not a second time.
    EXPECT_EQ(raw.Rows("SELECT ItemID, Status FROM ItemsToProcess ORDER BY ItemID"),
              (Rows{{"11", "0"}, {"12", "3"}, {"13", "0"}, {"14", "5"}, {"15", "6"}, {"16", "0"}}));
    EXPECT_EQ(raw.Rows("SELECT FolderID FROM ProcessingFolders"), (Rows{{"22"}}));
    // The flag of an interrupted status pass goes with the restart too.
    EXPECT_EQ(raw.Rows("SELECT ID, Processing FROM Streaming"), (Rows{{"32", "0"}}));

    // No release is needed here, as Desktop() opens a connection of its own.
    CDBHelper::ForgetFirstOpenForTests();
    Desktop();  // the desktop program starts
    // Now row 4 goes, with status 3 and origin 2, while the queued row 5 stays.
    EXPECT_EQ(raw.Rows("SELECT ID FROM Transcoding ORDER BY ID"), (Rows{{"1"}, {"5"}}));
    EXPECT_EQ(raw.Value("SELECT Status FROM ItemsToProcess WHERE ItemID=12"), "0");
    // Counts cannot be negative, so a sum of 0 means that both tables are empty.
    EXPECT_EQ(raw.Int("SELECT COUNT(*) FROM ProcessingFolders") + raw.Int("SELECT COUNT(*) FROM Streaming"), 0);
}

}  // namespace
