#pragma once
// What the tests of the library intake share: a library, helper and configuration
// database in the test's own folders (the analysis stood in for unless a test
// wants real media), folders and files on disk, and a wait with a time limit for
// the threads under test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "core/Database/Main/DBFilesTestSupport.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadProcessFolders.h"

namespace tsm::test {

// True as soon as the condition holds, false when it did not within the time.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class LibraryTest : public FilesDBTest {
protected:
    void SetUp() override {
        FilesDBTest::SetUp();
        helper = CDBHelper::GetDB(true);
        CThreadProcessFiles::s_PassPauseMs = 5;
    }
    void TearDown() override {
        CThreadProcessFiles::s_PassPauseMs = -1;
        FilesDBTest::TearDown();
    }

    // The threads' objects release the connections of the thread that deletes them:
    // after a test deletes one, its own connections are opened again.
    void Reconnect() {
        db = CDB::GetDB(true);
        helper = CDBHelper::GetDB(true);
    }

    std::string MakeDir(const std::string& relative) {
        const std::string path = media.File(relative);
        std::filesystem::create_directories(path);
        return path;
    }
    // A disk folder the user added (Type 32, Subtype 4) over the given paths.
    long long AddLibraryFolder(const std::string& paths,
                               const std::string& extensions = ".mp3;.mkv;.mp4;.jpg;.png;.flac;") {
        tsm::db::Statement insert(
            Connection(),
            "INSERT INTO Folders (Type, Subtype, ParentID, Path, Title, SortTitle, FileExtensions, "
            "UpdateType, ProcessSubfolders) VALUES(32, 4, 2, ?1, 'Media', 'Media', ?2, 0, 1)");
        insert.BindText(1, paths).BindText(2, extensions);
        EXPECT_TRUE(insert.StepDone());
        return sqlite3_last_insert_rowid(Connection());
    }
    long long HelperNumber(const std::string& sql) const {
        tsm::db::Statement statement(helper->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Int64(0) : 0;
    }
    std::string HelperText(const std::string& sql) const {
        tsm::db::Statement statement(helper->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Text(0) : std::string("<no row>");
    }
    // Rows of a query on the library as "a|b" lines joined by ",", in the query's order.
    std::string Rows(const std::string& sql, sqlite3* connection = nullptr) const {
        sqlite3_stmt* statement = nullptr;
        std::string rows;
        if (sqlite3_prepare_v2(connection ? connection : Connection(), sql.c_str(), -1, &statement, nullptr) !=
            SQLITE_OK)
            return std::string("<bad query: ") + sqlite3_errmsg(connection ? connection : Connection()) + ">";
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const unsigned char* text = sqlite3_column_text(statement, column);
                row += (column ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows += (rows.empty() ? "" : ",") + row;
        }
        sqlite3_finalize(statement);
        return rows;
    }

    CDBHelper* helper = nullptr;
};

}  // namespace tsm::test
