// Options of the Config row, parental level names, server ids and folders.

#include <gtest/gtest.h>

#include <regex>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Config/DBConfigTestSupport.h"
#include "core/Database/Main/DBFuncs.h"
#include "platform/os/ProgramPath.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using tsm::log::Capture;
using tsm::test::RawDB;

namespace {

// Each test starts with a new configuration file, already open through db. Tests that need an odd
// state change the same file through a RawDB beside it.
class ConfigSettingsTest : public ::testing::Test {
protected:
    // The data member is constructed before SetUp runs, so the file is created in this test's
    // folder.
    void SetUp() override { db = CDBConfig::GetDB(true, true); }
    void TearDown() override { CDBConfig::ReleaseDB(true); }
    std::string File() const { return data.Path() + "TesmarinMediaConfig.tsm"; }

    // Every option as one list of numbers, texts as their length: name, port, size
    // and age limits, access (allow, level), allow alone, level alone, MAC only,
    // play-count percent, play counter, updates while streaming, code page, video
    // engine, language, transcoding hours (from, to), thumbnail size, logging.
    std::vector<long long> Options() {
        // The start values show whether a getter wrote to its argument: an untouched name counts
        // as 9, the length of "unchanged", and untouched numbers stay -1. The two flags start as
        // false, so for them untouched and false look alike.
        std::string name = "unchanged";
        int port = -1, size = -1, age = -1, level = -1, defaultLevel = -1;
        bool allow = false, allowAlone = false;
        tsm::OleDateTime from(-1.0), to(-1.0);
        db->GetServerNamePort(name, port);
        db->GetTranscodingLimits(size, age);
        db->GetAccessSettings(allow, level);
        db->GetAllowConnection(allowAlone);
        db->GetDefaultParental(defaultLevel);
        db->GetTranscodingHours(from, to);
        // The expected lists in the tests depend on this order, so a new option has to be added at
        // the same place in all of them. The casts are needed because a braced list refuses
        // narrowing conversions; for the hours they also drop any fraction.
        return {static_cast<long long>(name.size()),
                port,
                size,
                age,
                allow,
                level,
                allowAlone,
                defaultLevel,
                db->GetUseOnlyMAC(),
                db->GetPlayCountPercent(),
                db->GetShowPlayCounter(),
                db->GetUpdateFoldersWhileStreaming(),
                db->GetDefaultCodepage(),
                db->GetDefaultOnlineVideoEngine(),
                static_cast<long long>(db->GetTheMovieDBLanguage().size()),
                static_cast<long long>(from.Value()),
                static_cast<long long>(to.Value()),
                db->GetThumbnailSize(),
                db->GetLogging()};
    }

    tsm::test::DataDirScope data;
    CDBConfig* db = nullptr;
};

TEST_F(ConfigSettingsTest, ANewFileRowlessFileAndNullColumnsReadAsSpecified) {
    // 14 is the length of "Tesmarin Media". The thumbnail size reads as 160 although a new file
    // stores NULL there.
    EXPECT_EQ(Options(), (std::vector<long long>{14, 53180, 80, 0, 1, 0, 1, 0, 0, 30, 0, 1, 0, 2, 0, 0, 0, 160, 0}));

    // NULL reads as 0 or empty, not as the fallback.
    RawDB raw(File());
    raw.Exec(
        "UPDATE Config SET ServerName=NULL, ServerPort=NULL, AllowConnection=NULL, PlayCountPercent=NULL, "
        "UpdateFoldersWhileStreaming=NULL, DefaultOnlineVideoEngine=NULL, Logging=NULL");
    // The play-count percent falls from 30 to 0 and the video engine from 2 to 0. The thumbnail
    // size is the exception and still reads as 160.
    EXPECT_EQ(Options(), (std::vector<long long>{0, 0, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 160, 0}));

    // Without the row: the fallbacks, and out arguments as the caller set them.
    raw.Exec("DELETE FROM Config");
    // Getters that return their value give 30, 1, 2 and 160 here, while those with out arguments
    // leave 9, -1 and false behind.
    EXPECT_EQ(Options(), (std::vector<long long>{9, -1, -1, -1, 0, -1, 0, -1, 0, 30, 0, 1, 0, 2, 0, -1, -1, 160, 0}));
}

TEST_F(ConfigSettingsTest, SettersRoundTrip) {
    db->SetServerNamePort("Attic", 9000);
    db->SetTranscodingLimits(5, 30);
    db->SetAccessSettings(false, 4);
    db->SetUseOnlyMAC(true);
    db->SetPlayCountPercent(55);
    db->SetShowPlayCounter(2);
    db->SetUpdateFoldersWhileStreaming(false);
    db->SetDefaultCodepage(1252);
    db->SetDefaultOnlineVideoEngine(1);
    db->SetTheMovieDBLanguage("de,en");
    db->SetTranscodingHours(true, tsm::OleDateTime(2.0), tsm::OleDateTime(3.0));
    db->SetThumbnailSize(320);
    db->SetLogging(true);
    // The first 5 is the length of "Attic", the later one that of "de,en". Access level 4 shows up
    // twice because two getters read it, and so does the refused connection.
    EXPECT_EQ(Options(), (std::vector<long long>{5, 9000, 5, 30, 0, 4, 0, 4, 1, 55, 2, 0, 1252, 1, 5, 2, 3, 320, 1}));

    // Out of range sizes are stored but read as 160; disabled hours store 0 and 0.
    db->SetThumbnailSize(2000);
    db->SetTranscodingHours(false, tsm::OleDateTime(2.0), tsm::OleDateTime(3.0));
    RawDB raw(File());
    // The hour columns have no declared type, so SQLite keeps the zeros as floating-point numbers
    // and their text is "0.0", not "0".
    EXPECT_EQ(raw.Rows("SELECT ThumbnailSize, TranscodingHoursFrom, TranscodingHoursTo FROM Config"),
              (std::vector<std::vector<std::string>>{{"2000", "0.0", "0.0"}}));
    EXPECT_EQ(db->GetThumbnailSize(), 160);
    db->SetThumbnailSize(0);
    EXPECT_EQ(db->GetThumbnailSize(), 160);
}

TEST_F(ConfigSettingsTest, RatingNamesLoadSevenLevelsEvenWithAMissingRow) {
    db->LoadParentalRatings();  // the first open of the process loaded another test's file
    EXPECT_EQ(CDBFuncs::GetParentalRatingNames().at(3), "PG-13");
    // Changes the file but not the names held by CDBFuncs, which keep "PG-13" until
    // LoadParentalRatings runs again.
    db->SetParentalRatingName(3, "Teens");
    RawDB(File()).Exec("DELETE FROM ParentalRatings WHERE RatingValue=5");
    EXPECT_EQ(CDBFuncs::GetParentalRatingNames().at(3), "PG-13");  // seen only after a reload
    db->LoadParentalRatings();
    const std::map<int, std::string> expected = {{1, "G"}, {2, "PG"},      {3, "Teens"},  {4, "R"},
                                                 {5, ""},  {6, "CUSTOM1"}, {7, "CUSTOM2"}};
    // Level 5 is still in the map, with an empty name, so looking up a level from 1 to 7 with at()
    // does not throw after its row is lost.
    EXPECT_EQ(CDBFuncs::GetParentalRatingNames(), expected);
    EXPECT_EQ(db->GetParentalRatingName(0), "");
}

TEST_F(ConfigSettingsTest, AServerIdIsMadeOncePerAddressAndPortAndKept) {
    Capture capture;
    const std::string id = db->GetServerID("192.168.1.5", 53180);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << id;
    EXPECT_EQ(capture.Count(tsm::log::INFO, "IP address not found: 192.168.1.5:53180"), 1);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Added IP address: 192.168.1.5:53180 (" + id + ")"), 1);
    EXPECT_EQ(db->GetServerID("192.168.1.5", 53180), id);
    // The port is part of the key, so the same address with another port gets its own id.
    const std::string otherPort = db->GetServerID("192.168.1.5", 53181);
    EXPECT_NE(otherPort, id);

    CDBConfig::ReleaseDB(true);
    // The release ends the use of the old pointer, so db has to be fetched again. Ids that match
    // after this come from the file, not from memory.
    db = CDBConfig::GetDB(false, true);
    EXPECT_EQ(db->GetServerID("192.168.1.5", 53180), id);
    EXPECT_EQ(db->GetServerID("192.168.1.5", 53181), otherPort);
    // Five calls so far, but just two different pairs of address and port, hence two rows.
    EXPECT_EQ(RawDB(File()).Int("SELECT COUNT(*) FROM ServerIDs"), 2);

    // An id that cannot be stored is still handed out.
    RawDB(File()).Exec("CREATE TRIGGER Refuse BEFORE INSERT ON ServerIDs BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // 36 characters are the 32 hex digits and 4 hyphens of the pattern above.
    EXPECT_EQ(db->GetServerID("10.0.0.1", 1).size(), 36u);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Cannot add ipaddress/id to database: 10.0.0.1:1"), 1);
}

TEST_F(ConfigSettingsTest, FolderGettersAddTheSlashExceptForTheTranscoders) {
    EXPECT_EQ(db->GetPathToDBs(), data.Path());
    // The row stores this folder without a slash at the end; the getter adds it.
    EXPECT_EQ(db->GetPathToTranscoding(), data.Path() + "Tesmarin_Transcoding/");
    // An unset folder stays empty. A slash added to it would turn it into the root folder.
    EXPECT_EQ(db->GetPathToArtwork(), "");
    // This slash comes from the stored value, as "/opt/ffmpeg" below shows by coming back without
    // one.
    EXPECT_EQ(db->GetPathToTranscoders(), "/usr/bin/");

    db->SetPathToArtwork("/srv/art");
    db->SetPathToSubtitles("/srv/subs/");
    db->SetPathToTranscoders("/opt/ffmpeg");
    db->SetPathToDBs("/srv/db");
    db->SetPathToTranscoding("/srv/tc");
    EXPECT_EQ(db->GetPathToArtwork(), "/srv/art/");
    // A path that already ends in a slash does not get a second one.
    EXPECT_EQ(db->GetPathToSubtitles(), "/srv/subs/");
    EXPECT_EQ(db->GetPathToTranscoders(), "/opt/ffmpeg");
    EXPECT_EQ(db->GetPathToDBs(), "/srv/db/");
    EXPECT_EQ(db->GetPathToTranscoding(), "/srv/tc/");

    RawDB(File()).Exec("DELETE FROM Folders");
    Capture capture;
    EXPECT_EQ(db->GetPathToDBs(), "");
    EXPECT_EQ(db->GetPathToArtwork(), "");
    // A missing main folder is logged as SEVERE, a missing artwork folder just as INFO, though
    // both getters return an empty text.
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Missing path to main databases!"), 1);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Missing path to additional artwork"), 1);
}

TEST_F(ConfigSettingsTest, ProgramAndLogsFoldersEndInASlash) {
    EXPECT_EQ(CDBConfig::GetTSMPath(), tsm::os::GetProgramFolder());
    EXPECT_EQ(CDBConfig::GetLogsPath(), data.Path() + "Logs/");
}

}  // namespace
