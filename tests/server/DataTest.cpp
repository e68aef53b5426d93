// "movedbs" and "deletefiles" on real database files in the test's data folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ServerTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Online/OnlineServiceSettings.h"
#include "platform/os/LockFile.h"
#include "platform/os/SharedSignal.h"
#include "platform/os/SystemLog.h"
#include "server/TesmarinMediaServer.h"
#include "support/LibraryFolder.h"
#include "support/TempDir.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The sockets in a folder.
int Sockets(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_socket(error)) ++count;
    return count;
}

class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The databases folder as a new process reads it, from this case's data folder.
        tsm::test::UseLibraryFolder("");
        tsm::os::SystemLog::SetSinkForTesting(
            [this](tsm::os::SystemLog::Kind, const std::string& message) { m_Events.push_back(message); });
        m_Server.SetWaitsForTesting(1, 100);
        // Both databases made as the programs make them, then closed again.
        ASSERT_NE(CDB::GetDB(true)->GetConnection(), nullptr);
        ASSERT_NE(CDBHelper::GetDB(true)->GetConnection(), nullptr);
        CDB::ReleaseDB(true);
        CDBHelper::ReleaseDB(true);
        CDBConfig::ReleaseDB(true);
        m_Data = CDBConfig::GetDBPath();
    }
    void TearDown() override { tsm::os::SystemLog::SetSinkForTesting(nullptr); }

    std::string StoredFolder() {
        std::string folder = CDBConfig::GetDB(true, false)->GetPathToDBs();
        CDBConfig::ReleaseDB(true);
        return folder;
    }

    // A data folder for each case: a move records its folder in the configuration there.
    tsm::test::DataDirScope m_DataDir;
    CTesmarinMediaServer m_Server{false};
    std::vector<std::string> m_Events;
    std::string m_Data;
    tsm::test::TempDir m_Elsewhere;
};

TEST_F(DataTest, MoveTakesQuotesAndBlanksOffCreatesTheFolderAndRecordsIt) {
    const std::string target = m_Elsewhere.Path() + "new folder/with blanks";
    EXPECT_EQ(m_Server.MoveDBs("\"" + target + "\" "), 0);
    for (const char* name : {"TesmarinMediaMain.tsm", "TesmarinMediaHelper.tsm"}) {
        EXPECT_TRUE(Exists(target + "/" + name)) << name;
        EXPECT_FALSE(Exists(m_Data + name)) << name;
    }
    // Stored as given, read back with the slash the reader adds.
    EXPECT_EQ(StoredFolder(), target + "/");
    EXPECT_TRUE(m_Events.empty());
}

TEST_F(DataTest, CommittedDataStillInTheWriteAheadLogMovesWithTheDatabase) {
    const std::string main = m_Data + "TesmarinMediaMain.tsm";
    // A writer that ends without closing leaves its commits in the -wal file only.
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(main.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE Kept(Value TEXT);"
                     "INSERT INTO Kept VALUES('committed');",
                     nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    struct stat wal;
    ASSERT_EQ(::stat((main + "-wal").c_str(), &wal), 0);
    ASSERT_GT(wal.st_size, 0);

    const std::string target = m_Elsewhere.Path() + "moved";
    EXPECT_EQ(m_Server.MoveDBs(target), 0);
    EXPECT_FALSE(Exists(main + "-wal"));
    EXPECT_FALSE(Exists(main + "-shm"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((target + "/TesmarinMediaMain.tsm").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT Value FROM Kept", -1, &read, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)), "committed");
    sqlite3_finalize(read);
    sqlite3_close(db);
}

TEST_F(DataTest, ASecondMoveThatFailsPutsTheFirstBackAndKeepsTheConfiguration) {
    const std::string before = StoredFolder();
    const std::string target = m_Elsewhere.Path() + "busy";
    // Something of the same name already lies in the target: the library move fails.
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((target + "/TesmarinMediaMain.tsm").c_str(), 0700), 0);
    EXPECT_EQ(m_Server.MoveDBs(target), 0);
    EXPECT_TRUE(Exists(m_Data + "TesmarinMediaHelper.tsm"));
    EXPECT_TRUE(Exists(m_Data + "TesmarinMediaMain.tsm"));
    EXPECT_FALSE(Exists(target + "/TesmarinMediaHelper.tsm"));
    EXPECT_EQ(StoredFolder(), before);
    EXPECT_EQ(m_Events, std::vector<std::string>{"MoveDBs failed w/err 0x00000011"});
}

TEST_F(DataTest, TheDesktopProgramsLockMakesTheMoveGiveUpWithTwo) {
    tsm::os::LockFile desktop(m_Data + "TesmarinMediaGUI.lock");
    ASSERT_TRUE(desktop.TryLock());
    EXPECT_EQ(m_Server.MoveDBs(m_Elsewhere.Path() + "x"), 2);
    EXPECT_EQ(m_Events, std::vector<std::string>{"MoveDBs failed w/err 0x00000063"});
    EXPECT_TRUE(Exists(m_Data + "TesmarinMediaMain.tsm"));
    // Once the desktop program has gone the move goes ahead.
    desktop.Unlock();
    m_Events.clear();
    EXPECT_EQ(m_Server.MoveDBs(m_Elsewhere.Path() + "x"), 0);
    EXPECT_TRUE(Exists(m_Elsewhere.Path() + "x/TesmarinMediaMain.tsm"));
}

TEST_F(DataTest, AnEmptyFolderArgumentEndsWithOne) {
    for (const char* argument : {"", "\" \"", "  "}) {
        m_Events.clear();
        EXPECT_EQ(m_Server.MoveDBs(argument), 1) << argument;
        EXPECT_EQ(m_Events, std::vector<std::string>{"MoveDBs failed w/err 0x00000001"});
    }
    EXPECT_TRUE(Exists(m_Data + "TesmarinMediaMain.tsm"));
}

TEST_F(DataTest, DeleteFilesRemovesOnlyTheSystemsOwnFilesAndNeverFollowsALink) {
    const std::string transcoding = m_Elsewhere.Path() + "Transcoding/";
    CDBConfig::GetDB(true, false)->SetPathToTranscoding(transcoding);
    CDBConfig::ReleaseDB(true);
    const std::string logs = CDBConfig::GetLogsPath();
    ASSERT_EQ(::mkdir(transcoding.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((transcoding + "MPEG-TS_h264_00_ac3_01_00").c_str(), 0700), 0);
    tsm::test::WriteFile(transcoding + "MPEG-TS_h264_00_ac3_01_00/12-0.tsmv", "x");
    tsm::test::WriteFile(transcoding + "17-1.tsma", "x");
    tsm::test::WriteFile(logs + "TesmarinMediaServerLog_2026-01-01-00-00-00.txt", "x");
    ::chmod((logs + "TesmarinMediaServerLog_2026-01-01-00-00-00.txt").c_str(), 0444);
    // A user's file in the transcoding folder, and a link to a folder outside.
    tsm::test::WriteFile(transcoding + "holiday.mkv", "mine");
    const std::string outside = m_Elsewhere.Path() + "outside/";
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    tsm::test::WriteFile(outside + "9-0.tsmv", "theirs");
    ASSERT_EQ(::symlink(outside.c_str(), (transcoding + "link").c_str()), 0);
    tsm::test::WriteFile(m_Data + ".hidden", "x");

    m_Server.DeleteFiles();

    EXPECT_FALSE(Exists(transcoding + "MPEG-TS_h264_00_ac3_01_00"));
    EXPECT_FALSE(Exists(transcoding + "17-1.tsma"));
    EXPECT_TRUE(Exists(transcoding + "holiday.mkv"));
    EXPECT_TRUE(Exists(transcoding + "link"));
    EXPECT_EQ(tsm::test::ReadFile(outside + "9-0.tsmv"), "theirs");
    EXPECT_FALSE(Exists(logs));
    for (const char* name : {"TesmarinMediaMain.tsm", "TesmarinMediaHelper.tsm", "TesmarinMediaConfig.tsm"})
        EXPECT_FALSE(Exists(m_Data + name)) << name;
    // A name beginning with a dot is passed over, so its folder stays.
    EXPECT_TRUE(Exists(m_Data + ".hidden"));
}

// A server run leaves the settings file (the online services' keys among them) and
// the signal sockets in the data folder: both go, and with them the folder. A
// "Signals" that is a link is never followed.
TEST_F(DataTest, DeleteFilesLeavesNoDataFolderAfterARun) {
    COnlineServiceSettings::Load();  // seeds the settings file as a run does
    ASSERT_TRUE(Exists(m_Data + "TesmarinMedia.conf"));
    const std::string outside = m_Elsewhere.Path() + "signals";
    tsm::os::SharedSignal theirs;
    ASSERT_TRUE(theirs.Open(outside, "TesmarinMediaMutex_1_0"));
    ASSERT_EQ(::symlink(outside.c_str(), (m_Data + "Signals").c_str()), 0);

    m_Server.DeleteFiles();
    EXPECT_FALSE(Exists(m_Data + "TesmarinMedia.conf"));
    EXPECT_TRUE(Exists(m_Data + "Signals")) << "the link stays, and so does its folder";
    EXPECT_EQ(Sockets(outside + "/TesmarinMediaMutex_1_0"), 1);

    ASSERT_EQ(::unlink((m_Data + "Signals").c_str()), 0);
    COnlineServiceSettings::Load();
    // One socket of a program still waiting, as a killed one leaves it.
    tsm::os::SharedSignal waiter;
    ASSERT_TRUE(waiter.Open(m_Data + "Signals", "TesmarinMediaMutex_1_0"));
    m_Server.DeleteFiles();
    EXPECT_FALSE(Exists(m_Data + "TesmarinMedia.conf"));
    EXPECT_FALSE(Exists(m_Data + "Signals"));
    EXPECT_FALSE(Exists(m_Data));
}

}  // namespace
