/*
 * Pins down what a newly created library database contains and how its triggers keep it
 * consistent. The fixture opens a fresh file for the tests that read the schema, write rows and
 * compare the Totals row or the surviving links, with 85 default folders as the starting count.
 * The failure tests instead open a second folder on a short-lived thread, so that a full first
 * open runs there while the test's own connection stays as it is. They provoke an error, check the
 * log and the files left on disk, then open the folder again to show it is still usable.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DBMainTestSupport.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

class DBMainSchemaTest : public tsm::test::MainDBTest {
protected:
    // Totals as "videos music photos folders duration size".
    std::string Totals() const {
        tsm::db::Statement totals(Connection(), "SELECT * FROM Totals");
        // A non-fatal check, because the fatal ASSERT form cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(totals.StepRow());
        std::string text;
        // Joining the six columns lets one comparison cover the whole row, and a failure prints
        // all the totals side by side.
        for (int i = 0; i < 6; ++i) text += (i ? " " : "") + std::to_string(totals.Int64(i));
        return text;
    }
};

// Empty lines are dropped, so each remaining line must hold one complete statement. A file that
// cannot be opened gives an empty list, which the caller's size check catches.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Any failure of stat counts as absent, not just a missing file.
bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

TEST_F(DBMainSchemaTest, NewFileHoldsTheTablesAndIndexesVerbatimInOrderInWalMode) {
    std::vector<std::string> expected = Lines(tsm::test::FixturePath("main-schema.sql"));
    // Stops here if the fixture was not found or was cut short, before a long and misleading list
    // comparison.
    ASSERT_EQ(expected.size(), 46u);
    // SQLite stores an index's text without its "IF NOT EXISTS", and every other text as given.
    for (std::string& sql : expected) {
        // The clause is 14 characters with its leading space, so "CREATE INDEX IF NOT EXISTS X"
        // becomes "CREATE INDEX X" with single spacing.
        const size_t clause = sql.find(" IF NOT EXISTS");
        if (clause != std::string::npos) sql.erase(clause, 14);
    }

    std::vector<std::string> actual, tables, triggers;
    // Rows are added to sqlite_master as objects are created, so rowid order in a new file is
    // creation order.
    tsm::db::Statement master(Connection(), "SELECT type, name, sql FROM sqlite_master ORDER BY rowid");
    while (master.StepRow()) {
        const std::string type = master.Text(0), name = master.Text(1);
        if (type == "table") tables.push_back(name);
        if (type == "trigger") triggers.push_back(name);
        // Config is checked by its columns further down instead of by its text. Indexes that
        // SQLite makes itself for a constraint have a NULL sql column and are skipped.
        if ((type == "table" || type == "index") && name != "Config" && !master.IsNull(2))
            actual.push_back(master.Text(2));
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(tables, (std::vector<std::string>{"Config", "Folders", "Files", "FileStreams", "FilesToFolders",
                                                "Thumbnails", "Metadata", "MetadataToFiles", "ExternalFilesToFiles",
                                                "Totals", "Criteria", "ForcedFile", "AuxFileData", "Subtitles",
                                                "SubtitlesToFiles", "RemotePlayerFiles", "SubtitleSettings"}));
    // Only the names and order of the triggers are compared here; the tests below check what they
    // do.
    EXPECT_EQ(triggers,
              (std::vector<std::string>{"UpdateTotalsAddMusic", "UpdateTotalsAddVideos", "UpdateTotalsAddPhotos",
                                        "UpdateTotalsAddFolders", "UpdateTotalsDeleteMusic", "UpdateTotalsDeleteVideos",
                                        "UpdateTotalsDeletePhotos", "DeleteFiles", "DeleteFolders",
                                        "UpdateTotalsUpdateFiles", "DeleteCriteria", "DeleteMetadata"}));

    std::string configColumns;
    // Columns 1 and 2 of table_info are the name and the declared type, so a column declared
    // without a type shows up as "Logging:" with nothing after the colon.
    tsm::db::Statement info(Connection(), "PRAGMA table_info(Config)");
    while (info.StepRow()) configColumns += info.Text(1) + ":" + info.Text(2) + " ";
    EXPECT_EQ(configColumns,
              "Version:INTEGER Logging: ServerName: ServerPort:INTEGER TranscodingMaxSize:INTEGER "
              "TranscodingMaxAge:INTEGER AllowConnection:INTEGER DefaultParental:INTEGER UseOnlyMAC:INTEGER "
              "PlayCountPercent:INTEGER UpdateFoldersWhileStreaming:INTEGER DefaultCodepage:INTEGER ");

    // WAL mode and the page size are stored in the file, while the last two settings belong to the
    // connection and have to hold on each open. A synchronous value of 1 is NORMAL.
    EXPECT_EQ(Text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Number("PRAGMA page_size"), 4096);
    EXPECT_EQ(Number("PRAGMA recursive_triggers"), 0) << "a criteria delete removes direct children only";
    EXPECT_EQ(Number("PRAGMA synchronous"), 1);
}

TEST_F(DBMainSchemaTest, NewFileHasItsConfigAndTotalsRowsAndCountsItsDefaultFolders) {
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Config"), 1);
    tsm::db::Statement config(Connection(), "SELECT * FROM Config");
    ASSERT_TRUE(config.StepRow());
    EXPECT_EQ(config.Int(0), 143);
    EXPECT_EQ(config.Int(1), 0);
    EXPECT_EQ(config.Text(2), "Tesmarin Media");
    EXPECT_EQ(config.Int(3), 53180);
    EXPECT_EQ(config.Int(4), 80);
    EXPECT_EQ(config.Int(5), 0);
    // The last six columns, AllowConnection to DefaultCodepage, have no value in a new file, so
    // readers must cope with NULL there.
    for (int column = 6; column < 12; ++column) EXPECT_TRUE(config.IsNull(column)) << column;

    EXPECT_EQ(Number("SELECT COUNT(*) FROM Totals"), 1);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders"), 85);
    // The folder total matches the row count above because the insert trigger counted the default
    // folders too.
    EXPECT_EQ(Totals(), "0 0 0 85 0 0");
}

TEST_F(DBMainSchemaTest, TotalsFollowFileInsertsUpdatesAndDeletes) {
    const long long music = AddFile("/m/a.mp3", 10, 100, 1000);
    EXPECT_EQ(Totals(), "0 1 0 85 100 1000");
    const long long video = AddFile("/m/b.mkv", 11, 50, 500);
    EXPECT_EQ(Totals(), "1 1 0 85 150 1500");
    const long long photo = AddFile("/m/c.jpg", 12, 7, 30);
    EXPECT_EQ(Totals(), "1 1 1 85 150 1530") << "a photo adds no duration";

    // The file's duration and size did not change, so the totals must not either: an update that
    // added the new values without taking off the old ones would count the file twice.
    Run("UPDATE Files SET Title='new' WHERE ID=" + std::to_string(music));
    EXPECT_EQ(Totals(), "1 1 1 85 150 1530");
    // The update adds the difference, 10 - 7 = 3, although the photo's original 7 was never
    // counted. That 3 is still in the total at the end of the test.
    Run("UPDATE Files SET Duration=10 WHERE ID=" + std::to_string(photo));
    EXPECT_EQ(Totals(), "1 1 1 85 153 1530") << "an update adjusts a photo's duration as well";

    // The video takes its own 50 and 500 with it: 153 - 50 = 103 and 1530 - 500 = 1030.
    Run("DELETE FROM Files WHERE ID=" + std::to_string(video));
    EXPECT_EQ(Totals(), "0 1 1 85 103 1030");
    Run("DELETE FROM Files WHERE ID=" + std::to_string(music));
    EXPECT_EQ(Totals(), "0 0 1 85 3 30");
}

TEST_F(DBMainSchemaTest, DeletingAFileTakesEveryRowThatNamesIt) {
    const long long file = AddFile("/m/a.mp3", 10);
    const long long other = AddFile("/m/b.mp3", 10);
    // Each row is a positional VALUES list with %1 where the file's ID goes. There are no column
    // names, so adding a column to one of these tables means extending its row here.
    const char* tables[][2] = {
        {"FilesToFolders", "(%1, 2)"},
        {"FileStreams",
         "(NULL, %1, 10, 'mp3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '', 0, 0, '')"},
        {"MetadataToFiles", "(1, %1)"},
        {"ExternalFilesToFiles", "('/m/a.srt', 1, %1)"},
        {"AuxFileData", "(%1, 1, 1, 2, 3, 4)"},
        {"ForcedFile", "(%1, 1, 'c', 'v', 0, 'a', 0, 's', 0, 0, 0, 0, 0, 0, 0)"},
        {"Subtitles", "(NULL, %1, 1, 'eng', '/m/a.srt', X'00')"},
        {"RemotePlayerFiles", "(%1, 1, 0, 1)"},
        {"SubtitlesToFiles", "(%1, 1, 1)"},
    };
    for (const auto& [table, values] : tables) {
        // The second file gets the same rows, so a trigger that deletes too much is noticed as
        // well as one that deletes too little.
        for (long long id : {file, other}) {
            std::string row = values;
            row.replace(row.find("%1"), 2, std::to_string(id));
            Run(std::string("INSERT INTO ") + table + " VALUES" + row);
        }
    }
    Run("DELETE FROM Files WHERE ID=" + std::to_string(file));
    for (const auto& [table, values] : tables) {
        EXPECT_EQ(Number(std::string("SELECT COUNT(*) FROM ") + table + " WHERE FileID=" + std::to_string(file)), 0)
            << table;
        EXPECT_EQ(Number(std::string("SELECT COUNT(*) FROM ") + table + " WHERE FileID=" + std::to_string(other)), 1)
            << table;
    }
}

TEST_F(DBMainSchemaTest, DeletingFoldersCriteriaAndMetadataTakesTheirLinks) {
    const long long folder = AddDiskFolder("Disk", 2);
    const long long file = AddFile("/m/a.mp3", 10);
    Link(file, folder);
    // A chain of three: 9001 belongs to the folder, 9002 is a child of 9001, and 9003 a child of
    // 9002. The last two are stored under folder 1, so only their parent link can remove them.
    Run("INSERT INTO Criteria VALUES(9001, " + std::to_string(folder) + ", 0, 1, 1, 10, 1, 0, 0)");
    Run("INSERT INTO Criteria VALUES(9002, 1, 9001, 1, 1, 10, 1, 0, 0)");
    Run("INSERT INTO Criteria VALUES(9003, 1, 9002, 1, 1, 10, 1, 0, 0)");
    EXPECT_EQ(Totals(), "0 1 0 86 0 0");

    Run("DELETE FROM Folders WHERE ID=" + std::to_string(folder));
    EXPECT_EQ(Totals(), "0 1 0 85 0 0");
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders"), 0);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 1) << "the folder's files stay";
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Criteria WHERE ID=9001"), 0);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Criteria WHERE ID=9002"), 0) << "direct child of the deleted node";
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Criteria WHERE ID=9003"), 1) << "triggers do not recurse";

    Run("INSERT INTO Metadata VALUES(77, 3, 'Rock')");
    Run("INSERT INTO MetadataToFiles VALUES(77, " + std::to_string(file) + ")");
    Run("DELETE FROM Metadata WHERE ID=77");
    EXPECT_EQ(Number("SELECT COUNT(*) FROM MetadataToFiles"), 0);
}

TEST_F(DBMainSchemaTest, ASecondFolderTitleUnderOneParentIsAConstraintViolation) {
    EXPECT_GT(db->InsertFolder(32, 2, 0, 19, true, "Same", "", 4, 0, 0, "/a/"), 0);
    // Prepared and stepped directly so that SQLite's own result code is visible, which
    // InsertFolder turns into 0.
    sqlite3_stmt* insert = nullptr;
    ASSERT_TRUE(CDBFuncs::SQLPrepare(Connection(), &insert,
                                     "INSERT INTO Folders (Type, ParentID, Title) VALUES(32, 2, 'Same')"));
    EXPECT_EQ(CDBFuncs::SQLStep(insert), SQLITE_CONSTRAINT);
    sqlite3_finalize(insert);
    // After a failed insert, sqlite3_last_insert_rowid still gives the ID of an earlier row, so
    // the method has to report the failure itself. The differing path does not help: parent and
    // title alone collide.
    EXPECT_EQ(db->InsertFolder(32, 2, 0, 19, true, "Same", "", 4, 0, 0, "/b/"), 0) << "no earlier row id";
}

TEST_F(DBMainSchemaTest, ConnectionsSortWithTheNaturalCollation) {
    // A temporary table belongs to this connection and leaves the library file's schema untouched.
    Run("CREATE TEMP TABLE t (x)");
    Run("INSERT INTO t VALUES('Track 10'), ('track 2'), ('Track 1')");
    std::string order;
    // Plain text order would put "track 10" before "track 2". The collation compares the digits as
    // numbers, and lower() removes the difference in case.
    tsm::db::Statement select(Connection(), "SELECT x FROM t ORDER BY lower(x) COLLATE DBNaturalSort");
    while (select.StepRow()) order += select.Text(0) + ";";
    EXPECT_EQ(order, "Track 1;track 2;Track 10;");
}

// Opens the main database of `folder` on a new thread, as a first connection there.
sqlite3* OpenOnNewThread(const std::string& folder) {
    // Starts as a non-null dummy, so a nullptr result can only come from GetConnection. Callers
    // compare the result with nullptr and do not use it as a connection.
    sqlite3* handle = reinterpret_cast<sqlite3*>(1);
    std::thread([&] {
        CDBBase::s_PathToDBs = folder;
        handle = CDB::GetDB(true)->GetConnection();
    }).join();
    return handle;
}

TEST_F(DBMainSchemaTest, MissingMediaLibrariesFailTheOpenAfterTheSchemaIsWritten) {
    tsm::test::TempDir other;
    Capture capture;
    // A static switch, so it is reset right after the open. The check between is non-fatal, so the
    // reset runs even when it fails.
    CFFmpegHelper::s_FailInitialize = true;
    EXPECT_EQ(OpenOnNewThread(other.Path()), nullptr);
    CFFmpegHelper::s_FailInitialize = false;
    EXPECT_EQ(capture.Count(SEVERE, "Unable to initialize FFmpeg libraries or functions!"), 1);
    // The last connection to a file in WAL mode removes the log when it closes:
    // the failed open kept none.
    EXPECT_FALSE(Exists(other.File("TesmarinMediaMain.tsm-wal")));

    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(other.File("TesmarinMediaMain.tsm").c_str(), &file), SQLITE_OK);
    {
        // The inner block ends the statement before sqlite3_close, which would return SQLITE_BUSY
        // while one is open.
        tsm::db::Statement count(file, "SELECT COUNT(*) FROM Folders");
        EXPECT_TRUE(count.StepRow());
        EXPECT_EQ(count.Int(0), 85);
    }
    EXPECT_EQ(sqlite3_close(file), SQLITE_OK) << "no statement left open on it";

    EXPECT_NE(OpenOnNewThread(other.Path()), nullptr) << "the next open uses the file";
}

// Refuses to create one index, so a creation fails late, inside its transaction.
int DenySubtitleSettingsIndex(void*, int action, const char* name, const char*, const char*, const char*) {
    // For this action SQLite passes the index name as the first string. For other actions it can
    // be null, so it is tested before a std::string is built from it.
    return action == SQLITE_CREATE_INDEX && name && std::string(name) == "SubtitleSettings1" ? SQLITE_DENY : SQLITE_OK;
}
// SQLite calls this for each connection as it is opened, which puts the authorizer in place before
// any table is created.
int InstallDenial(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_set_authorizer(db, DenySubtitleSettingsIndex, nullptr);
    return SQLITE_OK;
}

TEST_F(DBMainSchemaTest, AFailedCreationLeavesNoFileBehind) {
    tsm::test::TempDir other;
    Capture capture;
    auto entry = reinterpret_cast<void (*)()>(&InstallDenial);
    sqlite3_auto_extension(entry);
    EXPECT_EQ(OpenOnNewThread(other.Path()), nullptr);
    // The registration holds for the whole process. Left in place, it would also make the second
    // open below fail.
    sqlite3_cancel_auto_extension(entry);
    EXPECT_EQ(capture.Count(SEVERE, "Unable to create tables!"), 1);
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(Exists(other.File(std::string("TesmarinMediaMain.tsm") + suffix))) << suffix;

    EXPECT_NE(OpenOnNewThread(other.Path()), nullptr) << "the next start creates the file again";
}

}  // namespace

namespace {

// A configuration without a folder for the library files (emptied by hand, or by an
// old copy) puts them in the data folder, never in "/", and says so.
TEST(DBDatabasesFolderTest, AnEmptyConfiguredFolderMeansTheDataFolder) {
    CDBConfig* config = CDBConfig::GetDB(false, false);
    ASSERT_NE(config, nullptr);
    config->SetPathToDBs("");
    std::string data = CDBConfig::GetDBPath();
    // The open stores the folder with a trailing slash, so the expected value needs one too. The
    // log message further down uses the path as GetDBPath returns it.
    if (data.back() != '/') data += '/';
    const std::string before = CDBBase::s_PathToDBs;
    // An empty static path makes the open turn to the configuration, whose folder is empty as
    // well. The old value is put back at the end for later tests in this process.
    CDBBase::s_PathToDBs.clear();
    Capture capture;
    bool opened = false;
    std::thread([&] { opened = CDB::GetDB(false)->GetConnection() != nullptr; }).join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(CDBBase::s_PathToDBs, data);
    EXPECT_TRUE(Exists(data + "TesmarinMediaMain.tsm"));
    EXPECT_EQ(capture.Count(SEVERE, "No databases folder configured, using " + CDBConfig::GetDBPath()), 1);
    CDBBase::s_PathToDBs = before;
}

}  // namespace
