// Library files of earlier versions: upgraded step by step, each step whole or
// not at all, to the schema of a new file; files no step can take are refused.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Config/DBConfigTestSupport.h"
#include "core/Database/Main/DBMainTestSupport.h"
#include "core/Records/NaturalSort.h"
#include "support/LibraryFolder.h"

using tsm::log::Capture;
using tsm::test::Names;
using tsm::test::RawDB;
using namespace tsm::log;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Fixture with two libraries: one just made by the current code, and one loaded from the version
// 100 fixture. The tests run the version check on the second and compare it with the first, or
// damage the first and check that one.
class DBUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new file first, so that opening the old ones below checks nothing by itself.
        tsm::test::UseLibraryFolder(fresh.Path());
        // Asking for the connection makes the library file in the fresh folder. It is released
        // again so that the tests can open the file on their own.
        ASSERT_NE(CDB::GetDB(true)->GetConnection(), nullptr);
        CDB::ReleaseDB(false);
    }
    void TearDown() override { CDBConfig::ReleaseDB(false); }

    std::string File() const { return old.File("TesmarinMediaMain.tsm"); }
    // The extra statements run right after the fixture's own, so a test can alter the version 100
    // file before anything checks it.
    void Load(const std::string& extra = "") { RawDB(File()).Exec(tsm::test::ReadFixture("main-v100.sql") + extra); }
    // Opens the old file and runs the check on it; `commits` counts its transactions.
    bool Check(int* commits = nullptr) {
        CDB connection(true);
        EXPECT_TRUE(connection.OpenDatabase(old.Path()));
        int count = 0;
        // The hook goes in after the file is opened, so commits made while opening are not
        // counted. It has to return 0, as the comma expression does, because SQLite turns a commit
        // into a rollback when the hook returns anything else.
        sqlite3_commit_hook(
            connection.GetConnection(), [](void* counter) { return ++*static_cast<int*>(counter), 0; }, &count);
        const bool checked = connection.CheckVersion();
        if (commits) *commits = count;
        // This counts the rows inserted, updated or deleted since the connection was opened, so it
        // covers the opening as well as the check.
        changes = sqlite3_total_changes(connection.GetConnection());
        return checked;
    }

    tsm::test::DataDirScope data;
    tsm::test::TempDir fresh;
    tsm::test::TempDir old;
    // Set anew by each call of Check; a test reads it right after the call.
    int changes = 0;
};

// name -> creating text, for every trigger and index of a file.
std::map<std::string, std::string> Objects(RawDB& db, const char* type) {
    std::map<std::string, std::string> objects;
    // Keyed by name, so two files compare equal whatever order their objects were made in, while a
    // difference in the creating text still shows.
    for (auto& row : db.Rows(std::string("SELECT name, sql FROM sqlite_master WHERE type='") + type + "'"))
        objects[row[0]] = row[1];
    return objects;
}

// Runs the whole chain of steps at once, then compares the schema with that of a new file, the
// changed rows with known values, and finally uses the library through CDB.
TEST_F(DBUpgradeTest, AVersion100FileEndsWithTheSchemaOfANewFile) {
    Load();
    Capture capture;
    int commits = 0;
    ASSERT_TRUE(Check(&commits));
    EXPECT_EQ(capture.Count(INFO, "Database versions do not match: 100 vs 143, updating..."), 1);
    // There are 31 steps for 43 version numbers, because some steps pass over versions, such as
    // the one from 105 to 107. With the four indexes that makes 31 + 4 = 35 commits.
    EXPECT_EQ(capture.Count(INFO, "Updating from version: "), 31);
    EXPECT_EQ(capture.Count(INFO, "Updated to version: "), 31);
    EXPECT_EQ(capture.Count(INFO, "Updating from version: 105"), 1);
    EXPECT_EQ(capture.Count(INFO, "Updated to version: 107"), 1);
    EXPECT_EQ(capture.Count(SEVERE, "Failed to upgrade"), 0);
    EXPECT_EQ(commits, 35) << "one transaction per step, and the four browse indexes";

    RawDB upgraded(File()), created(fresh.File("TesmarinMediaMain.tsm"));
    EXPECT_EQ(Objects(upgraded, "trigger"), Objects(created, "trigger"));
    EXPECT_EQ(Objects(upgraded, "index"), Objects(created, "index"));
    const auto tables = Objects(created, "table");
    EXPECT_EQ(Objects(upgraded, "table").size(), tables.size()) << "UpdateIDs is gone";
    for (const auto& [table, sql] : tables) {
        // The columns are compared in their order as well as by name, so a step that appends a
        // column where a new file has it elsewhere fails here.
        auto columns = Names(upgraded.Columns(table)), expected = Names(created.Columns(table));
        if (table == "FileStreams") {
            // A file upgraded through version 124 names the 27th column this way.
            ASSERT_EQ(columns.size(), 28u);
            EXPECT_EQ(columns[26], "FileDisposition");
            columns[26] = "StreamDisposition";
        }
        if (table == "Config") {  // only Version is read; the steps append their columns
            std::sort(columns.begin(), columns.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(columns, expected) << table;
    }

    // What the steps change in the rows.
    EXPECT_EQ(upgraded.Rows("SELECT Version, PlayCountPercent, UpdateFoldersWhileStreaming FROM Config"),
              (Rows{{"143", "NULL", "1"}}));
    // Every folder is shown as ID and path, with "-" for no path. Folders 6, 7 and 8 all hold 4,
    // and these are what GetDefaultFolderIDs returns for 4 further down.
    EXPECT_EQ(upgraded.Value("SELECT group_concat(x, ' ') FROM (SELECT ID || ':' || coalesce(Path, '-') AS x FROM "
                             "Folders ORDER BY ID)"),
              "1:1 2:2 3:11 4:14 5:3 6:4 7:4 8:4 9:5 10:5 11:6 12:7 13:8 14:9 15:10 16:12 17:13 18:15 19:16 20:17 "
              "21:18 22:19 23:/srv/video/ 24:/srv/music/list.m3u 25:-");
    // Of the 25 folders just the playlist, 24, gets a value; the other 24 stay NULL.
    EXPECT_EQ(upgraded.Rows("SELECT ID FROM Folders WHERE ExtraData=65001"), (Rows{{"24"}}));
    EXPECT_EQ(upgraded.Int("SELECT COUNT(*) FROM Folders WHERE ExtraData IS NULL"), 24);
    EXPECT_EQ(upgraded.Int("SELECT COUNT(*) FROM Folders WHERE ProcessSubfolders=1"), 25);
    // At version 111 these rows still read 1, 3, 4, 5, as the test of failing steps shows. Turning
    // 3 into 4 and then every 4 into 16 would merge two kinds, so the order of such a change
    // matters.
    EXPECT_EQ(upgraded.Rows("SELECT ExternalType FROM ExternalFilesToFiles ORDER BY ROWID"),
              (Rows{{"1"}, {"4"}, {"16"}, {"32"}}));
    EXPECT_EQ(upgraded.Rows("SELECT * FROM Totals"), (Rows{{"1", "1", "1", "25", "7300000000", "5500"}}));
    EXPECT_EQ(upgraded.Rows("SELECT Advanced FROM Files WHERE ID=1"), (Rows{{"NULL"}}));

    // The upgraded library works as a new one does.
    tsm::test::UseLibraryFolder(old.Path());
    CDB* db = CDB::GetDB(true);
    std::list<long long> newlyAdded;
    db->GetDefaultFolderIDs(newlyAdded, 4);
    EXPECT_EQ(newlyAdded, (std::list<long long>{6, 7, 8}));
    std::unique_ptr<CDBItemFile> film;
    ASSERT_TRUE(db->GetItemFile("/srv/video/Film.mkv", film));
    ASSERT_NE(film, nullptr);
    EXPECT_EQ(film->VideoStreams.size() + film->AudioStreams.size(), 2u);
    EXPECT_EQ(film->Container, "matroska");
    db->DeleteFileFromDB(1);
    // Deleting a file must also clear the rows that name it in the linked tables, in an upgraded
    // library too.
    for (const char* table : {"ExternalFilesToFiles", "AuxFileData", "ForcedFile", "FileStreams", "FilesToFolders"})
        EXPECT_EQ(upgraded.Int(std::string("SELECT COUNT(*) FROM ") + table + " WHERE FileID=1"), 0) << table;
    CDBItemFile added;
    added.Path = "/srv/new.mkv";
    added.Type = 11;
    EXPECT_GT(db->AddFile(&added, 23), 0);
    CDB::ReleaseDB(false);
}

// Each change to the old file makes one step fail, or makes one of its statements needless. The
// versions before the failing step must stay reached, and nothing of the step itself may remain.
TEST_F(DBUpgradeTest, AFailingStepIsUndoneWholeAndFailsAgainNextTime) {
    const struct {
        const char* change;
        int stopsAt;  // 0: the upgrade succeeds
    } cases[] = {
        {"DROP TABLE UpdateIDs;", 140},
        {"CREATE TABLE SubtitlesToFiles (FileID INTEGER);", 111},  // after the step has made Subtitles
        {"ALTER TABLE FileStreams ADD COLUMN FourCCTag;", 0},      // that ALTER is skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // The -wal and -shm files belong to the file of the round before. Left in place, SQLite
        // could take that log for part of the newly loaded database. Removing a file that does not
        // exist is no error.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(File() + suffix);
        Load(c.change);
        Capture capture;
        EXPECT_EQ(Check(), c.stopsAt == 0);
        RawDB raw(File());
        // The version left in the file is that of the last step that went through, so the next
        // start knows where to go on.
        EXPECT_EQ(raw.Int("SELECT Version FROM Config"), c.stopsAt ? c.stopsAt : 143);
        if (c.stopsAt == 0) continue;
        EXPECT_EQ(capture.Count(SEVERE, "Failed to upgrade from version: " + std::to_string(c.stopsAt)), 1);
        if (c.stopsAt == 111) {
            // Subtitles was made before the step failed on SubtitlesToFiles. Its absence shows
            // that the step's tables are rolled back together with its version.
            EXPECT_EQ(raw.Int("SELECT COUNT(*) FROM sqlite_master WHERE name='Subtitles'"), 0);
            EXPECT_EQ(raw.Rows("SELECT ExternalType FROM ExternalFilesToFiles ORDER BY ROWID"),
                      (Rows{{"1"}, {"3"}, {"4"}, {"5"}}));
        }
        // The next start runs that step again, and only from there.
        Capture again;
        EXPECT_FALSE(Check());
        // A single step is tried, since the finished ones are not run again, and it fails in the
        // same way because the cause is still in the file.
        EXPECT_EQ(again.Count(INFO, "Updating from version: "), 1);
        EXPECT_EQ(again.Count(SEVERE, "Failed to upgrade from version: " + std::to_string(c.stopsAt)), 1);
    }
}

// Covers a version above the newest, one below the oldest, no version at all, and 101, which lies
// within the range but cannot be upgraded. Version 143 is accepted as it stands, even though the
// rest of the file still comes from the version 100 fixture.
TEST_F(DBUpgradeTest, FilesNoStepCanTakeAreRefusedAndACurrentFileIsNotWritten) {
    const struct {
        const char* change;
        const char* message;
    } cases[] = {
        {"UPDATE Config SET Version=144;",
         "You are trying to open a newer database (144) with an old Tesmarin Media copy (143)!"},
        {"UPDATE Config SET Version=99;", "This file is not a recognized Tesmarin Media database!"},
        {"DELETE FROM Config;", "This file is not a recognized Tesmarin Media database!"},
        {"UPDATE Config SET Version=101;", "Failed to upgrade from version: 101"},
        {"UPDATE Config SET Version=143;", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        std::filesystem::remove(File());
        Load(c.change);
        Capture capture;
        EXPECT_EQ(Check(), c.message == nullptr);
        // The refused files must stay as they were, so the count has to be zero for every case and
        // not just for the current version.
        EXPECT_EQ(changes, 0) << "nothing written";
        if (c.message) {
            EXPECT_EQ(capture.Count(SEVERE, c.message), 1);
        }
    }
}

// Uses the new library, whose version already matches, so no upgrade step could bring the indexes
// back. The check itself has to make them.
TEST_F(DBUpgradeTest, ACurrentFileMadeBeforeTheTitleIndexesGetsThem) {
    const std::string path = fresh.File("TesmarinMediaMain.tsm");
    const std::string count = "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Files3v1s', 'Files4')";
    RawDB(path).Exec("DROP INDEX Files3v1s; DROP INDEX Files4");
    ASSERT_EQ(RawDB(path).Rows(count)[0][0], "0");
    for (int open = 0; open < 2; ++open) {  // and a second open changes nothing
        CDB connection(true);
        ASSERT_TRUE(connection.OpenDatabase(fresh.Path()));
        EXPECT_TRUE(connection.CheckVersion());
        EXPECT_EQ(RawDB(path).Rows(count)[0][0], "2");
    }
}

// Stands in for an earlier version of the natural order: the reverse of it.
int ReversedNaturalOrder(void*, int firstLength, const void* first, int secondLength, const void* second) {
    // Swapping the sign reverses the order: an index built with this runs Track 10, Track 2, Track
    // 1.
    return -DBNaturalSortCollation(nullptr, firstLength, first, secondLength, second);
}

TEST_F(DBUpgradeTest, ATitleOrderIndexBuiltInAnotherOrderIsBuiltAgain) {
    const std::string path = fresh.File("TesmarinMediaMain.tsm");
    // "Files3" is the name before the index carried the order's version, "Files3v1"
    // the form without the title column.
    for (const char* name : {"Files3", "Files3v0", "Files3v1"}) {
        SCOPED_TRACE(name);
        sqlite3* earlier = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &earlier), SQLITE_OK);
        // An index stores just the name of its collation, not the function. Registering the
        // reversed order under the usual name gives an index that a later connection would trust
        // although its entries lie the wrong way round.
        sqlite3_create_collation(earlier, "DBNaturalSort", SQLITE_UTF8, nullptr, ReversedNaturalOrder);
        // The folders' title order index of that earlier order, too.
        const std::string build =
            std::string("DROP INDEX IF EXISTS Files3v1s; DROP INDEX IF EXISTS Files5v1s; DELETE FROM Files; ") +
            "CREATE INDEX Files5v0 ON Files (lower(SortTitle) COLLATE DBNaturalSort, Parental, SortTitle); " +
            "CREATE INDEX " + name +
            " ON Files (Type, lower(SortTitle) COLLATE DBNaturalSort, Parental); INSERT INTO Files (Type, Path, "
            "Title, SortTitle) VALUES(10, '/a', 'Track 2', 'Track 2'), (10, '/b', 'Track 10', 'Track 10'), (10, "
            "'/c', 'Track 1', 'Track 1')";
        // The current indexes are dropped and the rows cleared, because every round reuses the
        // same file. The tracks go in after the old indexes exist, and so are filed in the
        // reversed order.
        EXPECT_EQ(sqlite3_exec(earlier, build.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(earlier);

        Capture capture;
        CDB connection(true);
        ASSERT_TRUE(connection.OpenDatabase(fresh.Path()));
        EXPECT_TRUE(connection.CheckVersion());
        EXPECT_EQ(capture.Count(INFO, std::string("Rebuilding the title order index ") + name), 1);
        EXPECT_EQ(capture.Count(INFO, "Rebuilding the title order index Files5v0"), 1);
        // An index that begins with Type can serve the first query, one that begins with the title
        // the second. Asking both ways shows a leftover of either in the order of the titles.
        for (const char* where : {"WHERE Type=10", ""}) {
            std::string titles;
            tsm::db::Statement order(connection.GetConnection(), (std::string("SELECT Title FROM Files ") + where +
                                                                  " ORDER BY lower(SortTitle) COLLATE DBNaturalSort")
                                                                     .c_str());
            while (order.StepRow()) titles += order.Text(0) + ";";
            EXPECT_EQ(titles, "Track 1;Track 2;Track 10;") << where;
        }
        // The integrity check also compares index entries with the order now registered, so it
        // would report an index still in the reversed one.
        tsm::db::Statement check(connection.GetConnection(), "PRAGMA integrity_check");
        EXPECT_TRUE(check.StepRow());
        EXPECT_EQ(check.Text(0), "ok");
        // The pattern matches the old names as well as the new, so an old index left beside its
        // replacement would be listed too.
        EXPECT_EQ(RawDB(path).Value("SELECT group_concat(name) FROM sqlite_master WHERE name GLOB 'Files[35]*'"),
                  "Files3v1s,Files5v1s");
    }
}

}  // namespace
