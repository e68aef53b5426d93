/*
 * Checks which data folder is chosen, that it and its logs folder are created, and what a failed
 * creation leaves behind. The table test passes the settings as arguments; the other two set
 * TESMARIN_DATA_DIR to a path below a temporary folder and go through GetDataFolder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/DataFolder.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using namespace tsm::os;

namespace {

TEST(DataFolder, PolicyTable) {
    struct Case {
        const char* dataDir;
        bool systemAccount;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // Rows run from the strongest source to the weakest: an explicit folder wins even for a system
    // account, an empty one counts as absent, then come the system account, XDG and the home
    // folder. With none of them the result is a relative path.
    const std::vector<Case> cases = {
        {"/srv/tsm", true, "/x", "/home/u", "/srv/tsm/"},
        {"/srv/tsm/", false, nullptr, nullptr, "/srv/tsm/"},
        {"", true, "/x", "/home/u", "/var/lib/tesmarin-media/"},
        {nullptr, true, nullptr, nullptr, "/var/lib/tesmarin-media/"},
        {nullptr, false, "/data/xdg", "/home/u", "/data/xdg/TesmarinMedia/"},
        {nullptr, false, "/data/xdg/", "/home/u", "/data/xdg/TesmarinMedia/"},
        // A relative XDG_DATA_HOME is to be ignored.
        {nullptr, false, "relative/xdg", "/home/u", "/home/u/.local/share/TesmarinMedia/"},
        {nullptr, false, "", "/home/u/", "/home/u/.local/share/TesmarinMedia/"},
        {nullptr, false, nullptr, nullptr, "TesmarinMedia/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataFolderFor(c.dataDir, c.systemAccount, c.xdg, c.home), c.expected)
            << (c.dataDir ? c.dataDir : "(null)") << " " << c.systemAccount << " " << (c.xdg ? c.xdg : "(null)");
    }
}

TEST(DataFolder, CreatedLevelByLevelWithTheLogsFolder) {
    tsm::test::DataDirScope scope;
    const std::string nested = scope.Path() + "one/two/Tesmarin Media";
    ::setenv("TESMARIN_DATA_DIR", nested.c_str(), 1);
    const std::string folder = GetDataFolder();
    EXPECT_EQ(folder, nested + "/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    const std::string logs = GetLogsFolder();
    EXPECT_EQ(logs, nested + "/Logs/");
    EXPECT_TRUE(std::filesystem::is_directory(logs));

    struct stat info;
    ASSERT_EQ(::stat((scope.Path() + "one").c_str(), &info), 0);
    // umask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // expected mode is 0770 & ~022 = 0750.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0770u & ~mask);
    EXPECT_EQ(info.st_mode & 07, 0u);  // never open to every account
}

TEST(DataFolder, FailureIsLoggedAndThePathStillReturned) {
    tsm::test::DataDirScope scope;
    // A regular file in the place of a parent folder makes creation fail with ENOTDIR, the 20 in
    // the logged line.
    std::ofstream(scope.Path() + "file") << "x";
    const std::string below = scope.Path() + "file/data";
    ::setenv("TESMARIN_DATA_DIR", below.c_str(), 1);
    tsm::log::Capture capture("TSMM");
    EXPECT_EQ(GetDataFolder(), below + "/");
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "SHCreateDirectoryEx failed: " + below + "/ - 20"), 1);
    int error = 0;
    EXPECT_FALSE(CreateFolderLevels(below, &error));
    EXPECT_EQ(error, ENOTDIR);
}

}  // namespace
