// A new configuration file, the upgrade of an old one and the files that are refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Config/DBConfigTestSupport.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using tsm::log::Capture;
using tsm::test::Names;
using tsm::test::RawDB;

namespace {

// The Config columns of a new file, with their declared types.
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
                                                 "DefaultCodepage INTEGER",
                                                 "DefaultOnlineVideoEngine INTEGER",
                                                 "TheMovieDBLanguage",
                                                 "ShowPlayCounter",
                                                 "TranscodingHoursFrom",
                                                 "TranscodingHoursTo",
                                                 "ThumbnailSize"};

// GetDB hands out an instance through static calls, so a test cannot count on starting without
// one. Each test therefore works on the file in its own data folder and lets go of the instance at
// the end.
class ConfigSchemaTest : public ::testing::Test {
protected:
    // Runs before the data member is destroyed, so the database is released while its folder is
    // still in scope.
    void TearDown() override { CDBConfig::ReleaseDB(true); }

    std::string File() const { return data.Path() + "TesmarinMediaConfig.tsm"; }
    // Must run before the first open of a test, since opening a missing file would create one with
    // the new schema. The extra SQL runs after the fixture in the same call, so it can refer to
    // the fixture's tables.
    void LoadV100(const std::string& extra = "") {
        RawDB raw(File());
        raw.Exec(tsm::test::ReadFixture("config-v100.sql") + extra);
    }
    // Opens with the version check; true when the open succeeded.
    bool OpenChecked() {
        // Without the release, GetDB could return the instance already open, and a change made to
        // the file since then would not meet the version check.
        CDBConfig::ReleaseDB(false);
        // GetDB returns an object even when the open is refused, so success has to be read from
        // the connection.
        return CDBConfig::GetDB(true, true)->GetConnection() != nullptr;
    }

    tsm::test::DataDirScope data;
};

TEST_F(ConfigSchemaTest, ANewFileHoldsTheSchemaFirstRowsAndTranscodingFolder) {
    // The data folder itself is made level by level on the way.
    const std::string nested = data.Path() + "missing/level/";
    ::setenv("TESMARIN_DATA_DIR", nested.c_str(), 1);
    CDBConfig* db = CDBConfig::GetDB(true, true);
    ASSERT_NE(db->GetConnection(), nullptr);
    // False for a file this open has just created. The reopening at the end of the test expects
    // true for the same file.
    EXPECT_FALSE(db->Existed());
    EXPECT_EQ(CDBConfig::GetDBPath(), nested);

    RawDB raw(nested + "TesmarinMediaConfig.tsm");
    // WAL mode is recorded in the database file itself, which is why a separate connection can
    // check it.
    EXPECT_EQ(raw.Value("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.Value("PRAGMA page_size"), "4096");

    tsm::test::ExpectGoldenSchema(raw, "config-schema.txt", kConfigColumns);

    using Rows = std::vector<std::vector<std::string>>;
    // The values follow the order of kConfigColumns: thirteen set values, from version 143 to
    // video engine 2, then NULL for the last five columns, from TheMovieDBLanguage to
    // ThumbnailSize. A new column changes both lists.
    EXPECT_EQ(raw.Rows("SELECT * FROM Config"), (Rows{{"143", "0", "Tesmarin Media", "53180", "80", "0", "1", "0", "0",
                                                       "30", "1", "0", "2", "NULL", "NULL", "NULL", "NULL", "NULL"}}));
    EXPECT_EQ(raw.Rows("SELECT * FROM Folders"),
              (Rows{{nested, nested + "Tesmarin_Transcoding", "NULL", "NULL", "/usr/bin/"}}));
    EXPECT_EQ(raw.Rows("SELECT * FROM UpdateFolderSettings"), (Rows{{"1", "1", "0", "0", "0", "1", "1", "1", "38"}}));
    EXPECT_EQ(
        raw.Rows("SELECT * FROM ParentalRatings ORDER BY rowid"),
        (Rows{
            {"G", "1"}, {"PG", "2"}, {"PG-13", "3"}, {"R", "4"}, {"NC-17", "5"}, {"CUSTOM1", "6"}, {"CUSTOM2", "7"}}));
    // Counts cannot be negative, so a sum of 0 proves both tables empty.
    EXPECT_EQ(raw.Int("SELECT COUNT(*) FROM ServerIDs") + raw.Int("SELECT COUNT(*) FROM Devices"), 0);

    struct stat info;
    ASSERT_EQ(::stat((nested + "Tesmarin_Transcoding").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    CDBConfig::ReleaseDB(false);
    EXPECT_TRUE(CDBConfig::GetDB(true, true)->Existed());
}

TEST_F(ConfigSchemaTest, AVersion100FileIsUpgradedStepByStepToTheNewSchema) {
    LoadV100();
    Capture capture;
    ASSERT_TRUE(OpenChecked());
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Database versions do not match: 100 vs 143, updating..."), 1);
    // One line per step: 143 - 100 = 43. A higher schema version changes this number along with
    // the 143 in the other checks.
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Updating from version: "), 43);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Updated to version: "), 43);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Updated to version: 143"), 1);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE), 0);

    // The same tables and columns as a new file (added columns carry no type).
    RawDB raw(File());
    EXPECT_EQ(Names(raw.Columns("Config")), Names(kConfigColumns));
    tsm::test::ExpectGoldenColumnNames(raw, "config-schema.txt");
    EXPECT_EQ(raw.Int("SELECT Version FROM Config"), 143);
    EXPECT_EQ(raw.Int("SELECT COUNT(*) FROM ParentalRatings"), 7);

    // What the file kept, and where it differs from a new file.
    CDBConfig* db = CDBConfig::GetDB(true, false);
    std::string name;
    // The start values differ from the expected ones, so a getter that leaves its argument alone
    // is noticed. The level starts at -1 because 0 is the expected result.
    int port = 0, size = 0, age = 0, level = -1;
    bool allow = false;
    db->GetServerNamePort(name, port);
    db->GetTranscodingLimits(size, age);
    db->GetAccessSettings(allow, level);
    EXPECT_EQ(name, "Living Room Server");
    EXPECT_EQ(port, 53190);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(age, 7);
    EXPECT_TRUE(db->GetLogging());
    EXPECT_TRUE(allow);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(db->GetPlayCountPercent(), 30);
    EXPECT_TRUE(db->GetUpdateFoldersWhileStreaming());
    EXPECT_EQ(db->GetShowPlayCounter(), 1);
    EXPECT_EQ(db->GetDefaultCodepage(), 65001);
    EXPECT_EQ(db->GetDefaultOnlineVideoEngine(), 0);
    EXPECT_EQ(db->GetThumbnailSize(), 160);
    // The getter returns 0 for NULL, so the check above cannot tell NULL from a stored 0. The raw
    // query can. A new file holds 2 here instead.
    EXPECT_EQ(raw.Value("SELECT DefaultOnlineVideoEngine IS NULL FROM Config"), "1");
    // GetServerID makes a new id for an unknown address and port, so getting this exact text shows
    // that the old row survived the upgrade.
    EXPECT_EQ(db->GetServerID("192.168.1.5", 53190), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

    CDBUpdateFolderSettings settings;
    db->GetUpdateFolderSettings(settings);
    EXPECT_TRUE(settings.Setting4);
    EXPECT_FALSE(settings.Setting5);
    EXPECT_TRUE(settings.Setting6 && settings.Setting7 && settings.Setting8);
    // 2 | 4 | 32 is 38, the number a new file has at the end of its UpdateFolderSettings row.
    EXPECT_EQ(settings.Setting9, 2 | 4 | 32);

    std::unique_ptr<CDBDevice> tv;
    // ASSERT, because the lines below dereference tv.
    ASSERT_TRUE(db->GetDeviceByUUID("uuid:tv-1", tv));
    EXPECT_EQ(tv->DeviceDefinition, "SONY_BRAVIA");
    EXPECT_EQ(tv->DeviceRating, 3);
    EXPECT_EQ(tv->ImagePlaybackInterval, 8000);
    EXPECT_TRUE(tv->StaticDevice);
    EXPECT_EQ(tv->SubtitlesScale, 100);
    EXPECT_EQ(tv->AltRating, 0);  // added without a value
}

// RAISE(ABORT) undoes just the statement that fired the trigger and keeps earlier changes of the
// transaction. The two added columns therefore disappear only if the upgrade rolls back the step
// itself.
TEST_F(ConfigSchemaTest, AFailingStepIsRolledBackWholeAndTheFileStaysOpenable) {
    // The update of step 106 fails after its two ALTER TABLEs succeeded.
    LoadV100("CREATE TRIGGER Refuse BEFORE UPDATE ON UpdateFolderSettings BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    Capture capture;
    EXPECT_FALSE(OpenChecked());
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to upgrade from version: 106"), 1);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Updated to version: 106"), 1);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Updated to version: 107"), 0);
    {
        RawDB raw(File());
        // Steps 100 to 105 were completed one by one and stay, so the file rests at 106 rather
        // than going back to 100.
        EXPECT_EQ(raw.Int("SELECT Version FROM Config"), 106);
        EXPECT_EQ(Names(raw.Columns("UpdateFolderSettings")),
                  (std::vector<std::string>{"Setting1", "Setting2", "Setting3", "Setting4", "Setting5"}));
    }

    CDBConfig::ReleaseDB(false);
    EXPECT_NE(CDBConfig::GetDB(true, false)->GetConnection(), nullptr);

    // Once the cause is gone the next start runs the whole step again.
    RawDB(File()).Exec("DROP TRIGGER Refuse");
    // The upgrade resumes at 106, with 143 - 106 = 37 steps left. Columns left over from the
    // failed try would make the repeated ALTER TABLEs fail.
    EXPECT_TRUE(OpenChecked());
    EXPECT_EQ(RawDB(File()).Int("SELECT Version FROM Config"), 143);
}

// The table made in advance collides with the one the upgrade brings in after version 138. The 38
// steps before it stay in the file, and the caller learns of the stop from the null connection,
// not from a "Failed to upgrade" line.
TEST_F(ConfigSchemaTest, AnExistingParentalRatingsTableStopsTheUpgradeAt138WithoutTheFailureLine) {
    LoadV100("CREATE TABLE ParentalRatings (RatingName,RatingValue INTEGER);");
    Capture capture;
    EXPECT_FALSE(OpenChecked());
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Updated to version: 138"), 1);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to upgrade"), 0);
    EXPECT_EQ(RawDB(File()).Int("SELECT Version FROM Config"), 138);
}

TEST_F(ConfigSchemaTest, NewerOlderAndRowlessFilesAreRefusedButOpenWithoutTheCheck) {
    ASSERT_TRUE(OpenChecked());
    for (const tsm::test::RefusedFile& c : tsm::test::kRefusedFiles) {
        // The temporary connection closes at the end of this statement, before the file is opened
        // again.
        RawDB(File()).Exec(c.change);
        Capture capture;
        EXPECT_FALSE(OpenChecked()) << c.change;
        EXPECT_EQ(capture.Count(tsm::log::SEVERE, c.message), 1) << c.change;
        CDBConfig::ReleaseDB(false);
        EXPECT_NE(CDBConfig::GetDB(true, false)->GetConnection(), nullptr) << c.change;
        CDBConfig::ReleaseDB(false);
        // Gives the next case a single row at version 143. The DELETE comes first because two of
        // the cases leave their row in place and the third has none.
        RawDB(File()).Exec("DELETE FROM Config; INSERT INTO Config (Version) VALUES (143)");
    }
}

// SQLite names the log by adding "-wal" to the file name, and it cannot open a folder as a file.
TEST_F(ConfigSchemaTest, AFailedCreationLeavesNoHalfMadeFile) {
    // A folder in the place of the write-ahead log makes the first table fail.
    ASSERT_EQ(::mkdir((File() + "-wal").c_str(), 0700), 0);
    // The retry settings are shared by the whole process. Three tries limit how long the expected
    // failure is repeated.
    CDBFuncs::RetrySettings().maxTries = 3;
    // EXPECT rather than ASSERT, since leaving the test here would skip the reset below and pass
    // the short limit on to later tests.
    EXPECT_EQ(CDBConfig::GetDB(true, true)->GetConnection(), nullptr);
    CDBFuncs::RetrySettings() = SQLRetrySettings();
    struct stat info;
    EXPECT_NE(::stat(File().c_str(), &info), 0);

    ASSERT_EQ(::rmdir((File() + "-wal").c_str()), 0);
    CDBConfig::ReleaseDB(false);
    EXPECT_NE(CDBConfig::GetDB(true, true)->GetConnection(), nullptr);
    // Seven ratings show that the second attempt also filled the tables, not just created the
    // file.
    EXPECT_EQ(RawDB(File()).Int("SELECT COUNT(*) FROM ParentalRatings"), 7);
}

}  // namespace
