// Kept apart from the other library tests: the version of an existing file is
// checked only until the first open of the process succeeds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <thread>

#include "core/Database/Main/DB.h"
#include "platform/runtime/Log.h"
#include "support/OwnProcess.h"
#include "support/TempDir.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// An existing library file holding only a Config table with the given version
// row ("" for no row).
void WriteFile(const std::string& path, const std::string& version) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE Config (Version INTEGER);";
    if (!version.empty()) sql += "INSERT INTO Config VALUES(" + version + ");";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

bool OpensOnNewThread(const std::string& folder) {
    bool opened = false;
    std::thread([&] {
        CDBBase::s_PathToDBs = folder;
        opened = CDB::GetDB(false)->GetConnection() != nullptr;
    }).join();
    return opened;
}

TEST(DBMainVersionTest, NewerOlderAndForeignFilesAreRefused) {
    TSM_RUN_IN_OWN_PROCESS();
    const struct {
        const char* version;
        const char* message;
    } cases[] = {
        {"144", "You are trying to open a newer database (144) with an old Tesmarin Media copy (143)!"},
        {"99", "This file is not a recognized Tesmarin Media database!"},
        {"", "This file is not a recognized Tesmarin Media database!"},
        // A Config table alone: the upgrade stops at the first step that needs another table.
        {"120", "Failed to upgrade from version: 127"},
    };
    for (const auto& c : cases) {
        tsm::test::TempDir dir;
        WriteFile(dir.File("TesmarinMediaMain.tsm"), c.version);
        Capture capture;
        EXPECT_FALSE(OpensOnNewThread(dir.Path())) << c.version;
        EXPECT_EQ(capture.Count(SEVERE, c.message), 1) << c.version;
        EXPECT_EQ(capture.Count(SEVERE, "Unable to update database!"), 1) << c.version;
    }
}

TEST(DBMainVersionTest, AnEmptyFileIsNoLibrary) {
    TSM_RUN_IN_OWN_PROCESS();
    tsm::test::TempDir dir;
    {
        FILE* empty = std::fopen(dir.File("TesmarinMediaMain.tsm").c_str(), "w");
        std::fclose(empty);
    }
    Capture capture;
    EXPECT_FALSE(OpensOnNewThread(dir.Path()));
    EXPECT_EQ(capture.Count(SEVERE, "Unable to update database!"), 1);
}

TEST(DBMainVersionTest, ACurrentFileOpens) {
    tsm::test::TempDir dir;
    WriteFile(dir.File("TesmarinMediaMain.tsm"), "143");
    EXPECT_TRUE(OpensOnNewThread(dir.Path()));
}

}  // namespace
