/*
 * Checks the parts of CDBFuncs that ask the system about itself: service state, program version,
 * kernel and account, plus the descriptions of a file. The service tests put a fake command runner
 * into the shared ServiceManager, so the replies of systemctl are set by the test. The version
 * tests clear the text cached in CDBFuncs before and after each run. The account test forks,
 * because a process that has given up root cannot simply take it back.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBItemFile.h"
#include "platform/os/ProgramVersion.h"
#include "platform/os/ServiceManager.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;
using tsm::log::SEVERE;

namespace {

// Answers as systemctl would, and remembers what it was asked.
class FakeSystemctl : public tsm::os::ServiceCommandRunner {
public:
    // Each call gets the same prepared answer until the test changes it, and its arguments are
    // kept for later checks.
    int Run(const std::vector<std::string>& argv, std::string& output, int& error) override {
        calls.push_back(argv);
        output = reply;
        error = spawnError;
        return status;
    }
    std::string reply;
    // -1 stands for a program that could not be started, with the reason in spawnError; other
    // values are its exit status.
    int status = 0;
    int spawnError = 0;
    std::vector<std::vector<std::string>> calls;
};

class ServiceQueries : public ::testing::Test {
protected:
    // The manager is a single instance that outlives the test, so TearDown has to take the fake
    // out again or later tests would get its answers.
    void SetUp() override { tsm::os::ServiceManager::Instance().SetRunner(fake); }
    void TearDown() override { tsm::os::ServiceManager::Instance().SetRunner(nullptr); }
    std::shared_ptr<FakeSystemctl> fake = std::make_shared<FakeSystemctl>();
};

// Several words share one number: "failed" counts as "inactive", "reloading" as "active", and
// "static" and "indirect" as "disabled". Only "masked" gives start type 4.
TEST_F(ServiceQueries, StateAndStartTypeFromTheServiceManager) {
    const struct {
        const char* active;
        const char* unitFile;
        int state;
        int startType;
    } cases[] = {
        {"active", "enabled", 4, 2}, {"reloading", "enabled-runtime", 4, 2}, {"inactive", "disabled", 1, 3},
        {"failed", "masked", 1, 4},  {"activating", "static", 2, 3},         {"deactivating", "indirect", 3, 3},
    };
    for (const auto& c : cases) {
        // The reply has the Key=value lines of systemctl show. One reply carries both values, so
        // the two queries can be checked against the same text.
        fake->reply = std::string("LoadState=loaded\nActiveState=") + c.active + "\nUnitFileState=" + c.unitFile + "\n";
        EXPECT_EQ(CDBFuncs::GetServiceStatus(), c.state) << c.active;
        EXPECT_EQ(CDBFuncs::GetServiceStartupType(), c.startType) << c.unitFile;
    }
    // The tool is run directly, never through a shell, and asked about the server's unit.
    ASSERT_FALSE(fake->calls.empty());
    // The first call is enough here: its arguments show the program, the verb and the unit.
    const std::vector<std::string>& argv = fake->calls.front();
    EXPECT_TRUE(argv.front().ends_with("/systemctl")) << argv.front();
    EXPECT_EQ(argv.back(), "tesmarin-media-server.service");
    EXPECT_EQ(argv[1], "show");
}

TEST_F(ServiceQueries, FailuresAreLoggedAsTheServiceManagerErrors) {
    Capture capture;
    // No systemctl at all.
    fake->status = -1;
    // ENOENT is 2 on Linux, which is the number expected in the log line. In the next case the
    // program does run, and its exit status 1 is logged instead.
    fake->spawnError = ENOENT;
    EXPECT_EQ(CDBFuncs::GetServiceStatus(), -1);
    EXPECT_EQ(capture.Count(SEVERE, "Service manager unavailable (2)\n"), 1);
    // systemctl without a running systemd: it reports failure.
    fake->status = 1;
    fake->spawnError = 0;
    EXPECT_EQ(CDBFuncs::GetServiceStartupType(), -1);
    EXPECT_EQ(capture.Count(SEVERE, "Service manager unavailable (1)\n"), 1);
    // The service is not installed: logged with the text the server's verbs use
    // for it too.
    fake->status = 0;
    // systemctl itself succeeds here, so the missing unit can be seen only from LoadState. Both
    // queries must notice it, which gives two log lines.
    fake->reply = "LoadState=not-found\nActiveState=inactive\nUnitFileState=\n";
    EXPECT_EQ(CDBFuncs::GetServiceStatus(), -1);
    EXPECT_EQ(CDBFuncs::GetServiceStartupType(), -1);
    EXPECT_EQ(capture.Count(SEVERE, "OpenService failed (2)\n"), 2);
    // An answer without usable values.
    fake->reply = "LoadState=loaded\nActiveState=strange\n";
    EXPECT_EQ(CDBFuncs::GetServiceStatus(), 0);
    EXPECT_EQ(CDBFuncs::GetServiceStartupType(), 0);
    // The expected text stops at the bracket, which leaves the error number open.
    EXPECT_EQ(capture.Count(SEVERE, "QueryServiceStatusEx failed ("), 1);
    EXPECT_EQ(capture.Count(SEVERE, "QueryServiceConfig failed ("), 1);
    for (const auto& record : capture.Records()) {
        EXPECT_TRUE(record.function == std::string("CDBFuncs::GetServiceStatus") ||
                    record.function == std::string("CDBFuncs::GetServiceStartupType"));
        EXPECT_STREQ(record.sourceFile, "Database");
    }
}

class FileVersion : public ::testing::Test {
protected:
    // GetFileVersion keeps the first text it finds in this static, so a leftover from another test
    // would hide the text set here.
    void SetUp() override { CDBFuncs::s_FileVersion.clear(); }
    void TearDown() override {
        tsm::os::SetProgramVersionTextForTesting(std::nullopt);
        CDBFuncs::s_FileVersion.clear();
    }
};

TEST_F(FileVersion, BuiltInVersionHasFourNumbers) {
    const std::string version = CDBFuncs::GetFileVersion();
    EXPECT_TRUE(std::regex_match(version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"))) << version;
    EXPECT_EQ(CDBFuncs::GetFileVersionUTF8(), version);
}

TEST_F(FileVersion, CommasBecomeDotsAndTheFirstTextIsKept) {
    tsm::os::SetProgramVersionTextForTesting("2, 5, 0, 0");
    EXPECT_EQ(CDBFuncs::GetFileVersion(), "2.5.0.0");
    tsm::os::SetProgramVersionTextForTesting("3,1,0,7");
    EXPECT_EQ(CDBFuncs::GetFileVersion(), "2.5.0.0");
    CDBFuncs::s_FileVersion.clear();
    EXPECT_EQ(CDBFuncs::GetFileVersion(), "3.1.0.7");
}

// An empty result does not count as cached, so a version that becomes known later is still picked
// up.
TEST_F(FileVersion, UnknownVersionIsEmptyAndAskedAgain) {
    tsm::os::SetProgramVersionTextForTesting("");
    EXPECT_EQ(CDBFuncs::GetFileVersion(), "");
    tsm::os::SetProgramVersionTextForTesting("1.2.3.4");
    EXPECT_EQ(CDBFuncs::GetFileVersion(), "1.2.3.4");
}

// Audio and image descriptions are one line without an end. The video form ends its line and adds
// another for each stream present.
TEST(DBFuncsVersion, DescriptionsOfAFile) {
    CDBItemFile file;
    file.ID = 42;
    file.ThumbnailID = 7;
    EXPECT_EQ(CDBFuncs::GetAudioDescription(file), "Audio, DB: 42, Thumb: 7");
    EXPECT_EQ(CDBFuncs::GetImageDescription(file), "Image, DB: 42, Thumb: 7");
    EXPECT_EQ(CDBFuncs::GetVideoDescription(file), "Video, DB: 42, Thumb: 7\r\n");

    auto stream = std::make_unique<CDBStream>();
    stream->Codec = "h264";
    stream->CodecID = 27;
    stream->Bitrate = 4000000;
    // The frame rate is held in thousandths: 23976 is 23.976 and prints as 23.98.
    stream->Framerate = 23976;
    stream->Level = 41;
    stream->Profile = 100;
    stream->Flags = 0x1A;
    // Flags print as unsigned 32-bit hexadecimal, so -1 shows as 0xFFFFFFFF.
    stream->Flags2 = -1;
    file.VideoStreams.push_back(std::move(stream));
    // A null entry must be passed over without a line of its own and without being dereferenced.
    file.VideoStreams.push_back(nullptr);
    EXPECT_EQ(CDBFuncs::GetVideoDescription(file),
              "Video, DB: 42, Thumb: 7\r\n"
              "S [h264, 27], bitrate: 4000000, framerate: 23.98, level: 41, profile: 100, flags: 0x1A, "
              "flags2: 0xFFFFFFFF\r\n");
}

TEST(DBFuncsVersion, KernelVersionAndPaths) {
    std::ifstream release("/proc/sys/kernel/osrelease");
    int major = 0;
    int minor = 0;
    char dot = 0;
    // Reading stops after the second number, so the rest of the release text does not matter.
    ASSERT_TRUE(release >> major >> dot >> minor);
    // Major times ten plus minor: kernel 6.1 gives 61.
    EXPECT_EQ(CDBFuncs::GetVersionInfo(), major * 10 + minor);
    EXPECT_EQ(CDBFuncs::GetUNCPath("/media/share/Film.mkv"), "/media/share/Film.mkv");
}

TEST(DBFuncsVersion, AdministratorIsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to compare both sides";
    EXPECT_TRUE(CDBFuncs::IsUserAdmin());
    EXPECT_TRUE(CDBFuncs::IsTokenElevated());
    EXPECT_TRUE(CDBFuncs::IsAdminAccount());
    EXPECT_EQ(CDBFuncs::GetTokenIntegrityRID(), 0x3000u);
    // An ordinary account ("nobody") is none of it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups and group ID go first, since setuid takes away the right to change them. Exit
        // code 10 marks a failed step, so it cannot be taken for a wrong answer.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        // Each wrong answer adds one, so the exit code runs from 0 to 4 and stays apart from the
        // special codes 10 and 11. The child leaves through _exit, which skips the exit handlers
        // and stream flushing it inherited from the test process.
        int failures = 0;
        try {
            failures += CDBFuncs::IsUserAdmin();
            failures += CDBFuncs::IsTokenElevated();
            failures += CDBFuncs::IsAdminAccount();
            failures += CDBFuncs::GetTokenIntegrityRID() != 0x2000;
        } catch (int) {
            ::_exit(11);
        }
        ::_exit(failures);
    }
    int status = 0;
    // Waiting here also reaps the child; its exit code is meaningful only once WIFEXITED confirms
    // that no signal ended it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
