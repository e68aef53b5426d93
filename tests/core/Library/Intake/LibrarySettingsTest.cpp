// The library's values in TesmarinMedia.conf, read through the settings file that
// also holds the online services' groups: what files written by hand rely on.
#include <gtest/gtest.h>

#include <fstream>

#include "core/Library/Intake/LibrarySettings.h"
#include "core/Library/Online/OnlineServiceSettings.h"
#include "support/TempDir.h"

namespace {

// One settings file and the values expected from it. A null text means that no file is written,
// which leaves the defaults 50, 1, 50 and false.
struct Case {
    const char* what;
    const char* text;
    int pauseMs, startsPerPass, criteriaPauseMs;
    bool confined;
};

// A value that is malformed or out of bounds is skipped as if its line were absent. With 10, 20
// and "x" the pause stays 20, and with 4 and 65 the starts stay 4; where no valid value came
// before, the default remains.
TEST(LibrarySettingsTest, TheFileAsUsersWriteIt) {
    const Case cases[] = {
        {"no file", nullptr, 50, 1, 50, false},
        {"keys at the top, groups below", "FileQueuePauseMs=0\nFileQueueStartsPerPass=16\n[MovieDatabase]\nEnabled=0\n",
         0, 16, 50, false},
        {"a key added below a group", "[MovieDatabase]\nApiKey=x\nCriteriaQueuePauseMs=5\n", 50, 1, 5, false},
        {"a comment after the value", "FileQueuePauseMs=0   # no pause\nPlaylistEntriesConfined = 1#only mine\n", 0, 1,
         50, true},
        {"keys in another case", "filequeuepausems=7\nFILEQUEUESTARTSPERPASS=2\n", 7, 2, 50, false},
        {"the last valid value wins",
         "FileQueuePauseMs=10\nFileQueuePauseMs=20\nFileQueuePauseMs=x\n"
         "FileQueueStartsPerPass=4\nFileQueueStartsPerPass=65\n",
         20, 4, 50, false},
        {"comment lines and blanks", "# FileQueuePauseMs=0\n;FileQueuePauseMs=1\n\n  CriteriaQueuePauseMs =  9 \n", 50,
         1, 9, false},
        {"Windows line ends", "FileQueuePauseMs=3\r\nPlaylistEntriesConfined=1\r\n", 3, 1, 50, true},
        {"out of bounds",
         "FileQueuePauseMs=-1\nFileQueueStartsPerPass=0\nCriteriaQueuePauseMs=10001\n"
         "PlaylistEntriesConfined=2\n",
         50, 1, 50, false},
    };
    for (const Case& c : cases) {
        // A new data directory for each case, so that no file from the case before is read.
        tsm::test::DataDirScope data;
        // Binary mode keeps the "\r\n" of the Windows case exactly as written on every platform.
        if (c.text) std::ofstream(data.Path() + "TesmarinMedia.conf", std::ios::binary) << c.text;
        const CLibrarySettings settings = CLibrarySettings::Load(data.Path());
        EXPECT_EQ(settings.FileQueuePauseMs, c.pauseMs) << c.what;
        EXPECT_EQ(settings.FileQueueStartsPerPass, c.startsPerPass) << c.what;
        EXPECT_EQ(settings.CriteriaQueuePauseMs, c.criteriaPauseMs) << c.what;
        EXPECT_EQ(settings.PlaylistEntriesConfined, c.confined) << c.what;
    }
}

TEST(LibrarySettingsTest, TheOnlineServicesSeedingKeepsTheLibraryValues) {
    tsm::test::DataDirScope data;
    const std::string path = data.Path() + "TesmarinMedia.conf";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(path) << "# pacing\nFileQueuePauseMs=0 # as fast as it goes\nFileQueueStartsPerPass=8\n";
    // Loading also writes the missing groups into the file, and the library's lines above them
    // have to survive that.
    const COnlineServiceSettings services = COnlineServiceSettings::Load();
    EXPECT_EQ(services.MovieDatabase.Address, "https://api.themoviedb.org");
    // The seeded groups now follow; a key a user then appends lands in the last one.
    std::ofstream(path, std::ios::app) << "PlaylistEntriesConfined=1\n";
    const CLibrarySettings settings = CLibrarySettings::Load();
    EXPECT_EQ(settings.FileQueuePauseMs, 0);
    EXPECT_EQ(settings.FileQueueStartsPerPass, 8);
    EXPECT_TRUE(settings.PlaylistEntriesConfined);
    // The line appended below the last group must not change what the online services read from
    // the file.
    EXPECT_EQ(COnlineServiceSettings::Load().MovieDatabaseKey, services.MovieDatabaseKey);
}

}  // namespace
