// Loading the FFmpeg libraries at run time: what a missing library or function
// does to the helper and to the library database's open, the once-per-process
// values, the open error report, reloads and the call lock.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavdevice/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
}

using tsm::log::Capture;
using namespace tsm::log;

namespace {

const std::string kAvcodec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
const std::string kAvdevice = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
const std::string kAvformat = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
const std::string kAvutil = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);

// Where the system keeps a library, as the dynamic loader finds it. Asked once,
// before any test loads the libraries through a folder of links: the loader then
// names the library by the link it came through.
std::string SystemLibrary(const std::string& soname) {
    static std::map<std::string, std::string> paths;
    auto known = paths.find(soname);
    if (known != paths.end()) return known->second;
    void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) return std::string();
    link_map* map = nullptr;
    std::string path;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) path = std::filesystem::canonical(map->l_name);
    ::dlclose(handle);
    return paths[soname] = path;
}

// Fills a folder with links to the system's libraries; `replacements` maps a
// soname to another file, and a soname mapped to "" is left out.
void FillLibraryFolder(const tsm::test::TempDir& folder, const std::map<std::string, std::string>& replacements) {
    for (const std::string& soname : {kAvcodec, kAvdevice, kAvformat, kAvutil}) SystemLibrary(soname);
    for (const std::string& soname : {kAvcodec, kAvdevice, kAvformat, kAvutil}) {
        auto replaced = replacements.find(soname);
        const std::string target = replaced == replacements.end() ? SystemLibrary(soname) : replaced->second;
        std::filesystem::remove(folder.File(soname));
        if (!target.empty()) std::filesystem::create_symlink(target, folder.File(soname));
    }
}

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override { CFFmpegHelper::SetPathToTranscoders("/usr/bin/"); }
    void TearDown() override {
        CFFmpegHelper::SetLibraryFolder("");
        CFFmpegHelper::s_ReloadLimit = 500;
        CFFmpegHelper::s_LockCalls = true;
    }
};

TEST_F(BindingTest, AMissingLibraryFailsAndIsLookedForAgainOnTheNextCall) {
    tsm::test::TempDir libraries;
    FillLibraryFolder(libraries, {{kAvdevice, ""}});
    CFFmpegHelper::SetLibraryFolder(libraries.Path());
    Capture capture;
    CFFmpegHelper helper(true);
    EXPECT_FALSE(helper.Initialize());
    EXPECT_EQ(capture.Count(SEVERE, "Missing " + kAvdevice + "!"), 1);
    EXPECT_EQ(capture.Count(SEVERE, "Missing"), 1) << "the libraries before it loaded";

    FillLibraryFolder(libraries, {});
    EXPECT_TRUE(helper.Initialize());
}

TEST_F(BindingTest, ALibraryWithoutAFunctionNamesItAndFails) {
    tsm::test::TempDir libraries;
    FillLibraryFolder(libraries, {{kAvutil, TSM_AVUTIL_STUB}});
    CFFmpegHelper::SetLibraryFolder(libraries.Path());
    Capture capture;
    CFFmpegHelper helper(true);
    EXPECT_FALSE(helper.Initialize());
    EXPECT_EQ(capture.Count(SEVERE, "Unable to load function: av_dict_set"), 1);
    EXPECT_EQ(capture.Count(SEVERE, "Unable to load function"), 1) << "the names before it resolved";

    // Every analysis then fails with its own messages instead of crashing.
    CDBItemFile file;
    EXPECT_FALSE(helper.GetFileInformation("/nonexistent.mkv", false, &file, 1));
    EXPECT_EQ(file.Type, 0);
    EXPECT_EQ(capture.Count(SEVERE, "FFmpeg: UNKNOWN (-1)"), 1);
}

// The library database cannot open without the media libraries.
TEST_F(BindingTest, TheLibraryDatabaseDoesNotOpenWithoutTheLibraries) {
    tsm::test::DataDirScope data;
    tsm::test::TempDir databases;
    tsm::test::TempDir libraries;
    FillLibraryFolder(libraries, {{kAvformat, ""}});
    auto open = [&] {
        sqlite3* connection = nullptr;
        std::thread([&] {
            CDBBase::s_PathToDBs = databases.Path();
            connection = CDB::GetDB(true)->GetConnection();
        }).join();
        return connection;
    };

    CFFmpegHelper::SetLibraryFolder(libraries.Path());
    Capture capture;
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(capture.Count(SEVERE, "Missing " + kAvformat + "!"), 1);
    EXPECT_EQ(capture.Count(SEVERE, "Unable to initialize FFmpeg libraries or functions!"), 1);

    CFFmpegHelper::SetLibraryFolder("");
    EXPECT_NE(open(), nullptr);
}

// A database open only looks for the files and leaves the load to a thread of its
// own: a missing file still fails at once with its message, while a file that is
// there but unusable fails the first analysis instead, with the same message.
TEST_F(BindingTest, AnOpenLooksForTheFilesAndTheLoadFollowsInTheBackground) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> replacements;
        bool found;
        std::string message;
    } cases[] = {
        {"a missing file", {{kAvdevice, ""}}, false, "Missing " + kAvdevice + "!"},
        {"a file without a function", {{kAvutil, TSM_AVUTIL_STUB}}, true, "Unable to load function: av_dict_set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tsm::test::TempDir libraries;
        FillLibraryFolder(libraries, c.replacements);
        CFFmpegHelper::SetLibraryFolder(libraries.Path());
        Capture capture;
        CFFmpegHelper helper(true);
        EXPECT_EQ(helper.InitializeLater(), c.found);
        EXPECT_EQ(capture.Count(SEVERE, c.message), c.found ? 0 : 1);
        EXPECT_FALSE(helper.Initialize());
        EXPECT_EQ(capture.Count(SEVERE, c.message), c.found ? 1 : 2);
    }
}

// Helpers on several threads open while the one background load runs: each
// analysis waits for it and succeeds, and the first one alone logs the time.
TEST_F(BindingTest, AnalysesOnManyThreadsWaitForTheBackgroundLoad) {
    const std::string wav = tsm::test::MediaFixture(
        "background.wav", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=8000:duration=0.2"});
    ASSERT_FALSE(wav.empty());
    Capture capture;
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            CFFmpegHelper helper(true);
            if (!helper.InitializeLater()) return;
            CDBItemFile file;
            if (helper.GetFileInformation(wav, false, &file, 1) && file.Type == 10) ++found;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(found, 6);
    EXPECT_LE(capture.Count(FINER, "Loading FFmpeg libraries and functions took"), 1);
    EXPECT_EQ(capture.Count(SEVERE, "Missing"), 0);
}

// A server holds the load through its start: an analysis of another thread waits
// for the release, and nothing is mapped before an analysis needs it.
TEST_F(BindingTest, AHeldLoadWaitsForTheReleaseAndThenForItsFirstUse) {
    const std::string wav =
        tsm::test::MediaFixture("held.wav", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=8000:duration=0.2"});
    ASSERT_FALSE(wav.empty());
    auto mapped = [] {
        void* library = ::dlopen(kAvformat.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (library) ::dlclose(library);
        return library != nullptr;
    };
    // Run alone, as CTest runs it, the process has mapped nothing yet.
    const bool fresh = !mapped();
    CFFmpegHelper::HoldFirstLoad();
    CFFmpegHelper opener(true);
    ASSERT_TRUE(opener.InitializeLater());
    std::atomic<bool> analysed{false};
    int type = 0;
    std::thread analysis([&] {
        CFFmpegHelper helper(true);
        CDBItemFile file;
        helper.GetFileInformation(wav, false, &file, 1);
        type = file.Type;
        analysed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(analysed.load());
    if (fresh) EXPECT_FALSE(mapped());
    CFFmpegHelper::ReleaseFirstLoad();
    analysis.join();
    EXPECT_EQ(type, 10);
    EXPECT_TRUE(mapped());
}

TEST_F(BindingTest, TheLoadingTimeIsLoggedOnlyByTheFirstInitializationOfTheProcess) {
    Capture capture;
    CFFmpegHelper first(true);
    CFFmpegHelper second(false);
    ASSERT_TRUE(first.Initialize());
    ASSERT_TRUE(second.Initialize());
    EXPECT_LE(capture.Count(FINER, "Loading FFmpeg libraries and functions took"), 1);
    capture.Clear();
    CFFmpegHelper third(true);
    ASSERT_TRUE(third.Initialize());
    EXPECT_EQ(capture.Count(FINER, "Loading FFmpeg libraries and functions took"), 0);
}

TEST_F(BindingTest, TheTranscodersFolderIsTakenFromTheConfigurationOnce) {
    tsm::test::DataDirScope data;
    // A library connection hands the setting to the analysis helper it owns.
    struct Connection : CDBBase {
        Connection() : CDBBase(true) {}
    };
    std::thread([] {
        CFFmpegHelper::SetPathToTranscoders("");
        CDBConfig::GetDB(true, false)->SetPathToTranscoders("/opt/first/");
        Connection first;
        EXPECT_EQ(CFFmpegHelper::GetPathToTranscoders(), "/opt/first/");
        CDBConfig::GetDB(true, false)->SetPathToTranscoders("/opt/second/");
        Connection second;
        EXPECT_EQ(CFFmpegHelper::GetPathToTranscoders(), "/opt/first/");
        CDBConfig::ReleaseDB(false);
    }).join();
}

TEST_F(BindingTest, FailedOpensAreReportedByTheirErrorAndNonFilesAreNeverOpened) {
    tsm::test::TempDir dir;
    std::ofstream(dir.File("noise.bin")) << std::string(4096, '\x5a');
    ASSERT_EQ(::mkfifo(dir.File("pipe.mp3").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.File("missing.mkv"), "FFmpeg: ENOENT (-2)"},
        {dir.File("noise.bin"), "FFmpeg: AVERROR_INVALIDDATA ("},
        // Opening a FIFO would wait for a writer forever.
        {dir.File("pipe.mp3"), "FFmpeg: UNKNOWN (-22)"},
        {dir.Path(), "FFmpeg: UNKNOWN (-22)"},
    };
    CFFmpegHelper helper(true);
    for (const Case& c : cases) {
        Capture capture;
        CDBItemFile file;
        file.Type = 11;
        EXPECT_FALSE(helper.GetFileInformation(c.path, true, &file, 1)) << c.path;
        EXPECT_EQ(file.Type, 0) << c.path;
        EXPECT_EQ(capture.Count(SEVERE, c.message), 1) << c.path;
    }
}

// Past the reload limit an analysis ends by loading the libraries again from where
// they are found now: a library not found there is then missed.
TEST_F(BindingTest, AnAnalysisPastTheLimitLoadsTheLibrariesAgain) {
    const std::string wav = tsm::test::MediaFixture(
        "reload-limit.wav", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=8000:duration=0.2"});
    ASSERT_FALSE(wav.empty());
    tsm::test::TempDir libraries;
    FillLibraryFolder(libraries, {});
    CFFmpegHelper::SetLibraryFolder(libraries.Path());
    CFFmpegHelper::s_ReloadLimit = 3;
    CFFmpegHelper helper(true);
    const auto analyse = [&] {
        CDBItemFile file;
        return helper.GetFileInformation(wav, false, &file, 1) && file.Type == 10;
    };
    // Whatever the process counted before, four analyses pass a reload and leave
    // the count at the limit or below.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(analyse()) << i;

    // A library loaded once stays known by its path, so the folder the next load
    // looks in is another one, without that library.
    tsm::test::TempDir incomplete;
    FillLibraryFolder(incomplete, {{kAvdevice, ""}});
    CFFmpegHelper::SetLibraryFolder(incomplete.Path());
    Capture capture;
    int analyses = 0;
    while (analyses < 4 && capture.Count(SEVERE, "Missing " + kAvdevice + "!") == 0) {
        EXPECT_TRUE(analyse()) << "the libraries loaded before serve the analysis itself";
        ++analyses;
    }
    EXPECT_EQ(capture.Count(SEVERE, "Missing " + kAvdevice + "!"), 1) << analyses << " analyses, no reload";

    CFFmpegHelper::SetLibraryFolder(libraries.Path());
    EXPECT_TRUE(analyse()) << "the next analysis loads them again";
}

// Reloads free and load the libraries under running analyses of other helpers.
TEST_F(BindingTest, AnalysesGoOnAcrossReloadsWithAndWithoutTheCallLock) {
    const std::string wav = tsm::test::MediaFixture(
        "reload.wav", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=8000:duration=0.2"});
    ASSERT_FALSE(wav.empty());
    CFFmpegHelper::s_ReloadLimit = 3;
    for (bool locked : {true, false}) {
        CFFmpegHelper::s_LockCalls = locked;
        std::vector<std::thread> threads;
        std::atomic<int> found{0};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                CFFmpegHelper helper(true);
                for (int i = 0; i < 10; ++i) {
                    CDBItemFile file;
                    if (helper.GetFileInformation(wav, false, &file, 1) && file.Type == 10) ++found;
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(found, 40) << (locked ? "locked" : "unlocked");
    }
}

}  // namespace
