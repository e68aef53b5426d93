/*
 * Serves as the base fixture for tests that need a real library database. SetUp chooses the folder
 * before the first GetDB call, since that call opens the file. The helpers share the connection
 * behind db, so rows written with plain SQL and calls made through CDB see the same state.
 */
#pragma once
// A new library database in a private folder, opened on the test's thread, with
// small helpers to read and write rows directly.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "platform/runtime/Log.h"
#include "support/LibraryFolder.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace tsm::test {

class MainDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        tsm::test::UseLibraryFolder(dir.Path());
        db = CDB::GetDB(true);
        ASSERT_NE(db->GetConnection(), nullptr);
    }
    // Runs before the members are destroyed, so the database is released while its temporary
    // folder still exists.
    void TearDown() override { CDB::ReleaseDB(false); }

    sqlite3* Connection() const { return db->GetConnection(); }

    // First column of the first row, 0 when there is none.
    long long Number(const std::string& sql) const {
        tsm::db::Statement statement(Connection(), sql.c_str());
        return statement.StepRow() ? statement.Int64(0) : 0;
    }
    // The marker text keeps a missing row apart from an empty value.
    std::string Text(const std::string& sql) const {
        tsm::db::Statement statement(Connection(), sql.c_str());
        return statement.StepRow() ? statement.Text(0) : std::string("<no row>");
    }
    void Run(const std::string& sql) const {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(CDBFuncs::SQLExecute(Connection(), sql.c_str()), SQLITE_DONE) << sql;
    }

    long long AddFile(const std::string& path, int type, long long duration = 0, long long size = 0) const {
        // Parameter 2 is used twice, so the title equals the path.
        tsm::db::Statement insert(
            Connection(), "INSERT INTO Files (Type, Path, Title, Duration, FileSize) VALUES(?1, ?2, ?2, ?3, ?4)");
        insert.BindInt(1, type).BindText(2, path).BindInt64(3, duration).BindInt64(4, size);
        EXPECT_TRUE(insert.StepDone()) << path;
        return sqlite3_last_insert_rowid(Connection());
    }
    void Link(long long fileID, long long folderID) const {
        Run("INSERT INTO FilesToFolders VALUES(" + std::to_string(fileID) + ", " + std::to_string(folderID) + ")");
    }
    // Returns 0 if the parent already has a folder with this title.
    long long AddDiskFolder(const std::string& title, long long parentID, const std::string& path = "/media/x/") {
        return db->InsertFolder(32, parentID, 0, 19, true, title, "", 4, 0, 0, path);
    }

    TempDir dir;
    CDB* db = nullptr;
};

}  // namespace tsm::test
