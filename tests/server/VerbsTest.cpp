// The command verbs: their names in any letter case, the systemctl commands they
// give (recorded, never run), their exit codes, the unit and the polkit rule they
// write, and their refusal without root rights.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <memory>

#include "ServerTestSupport.h"
#include "platform/os/ServiceControl.h"
#include "platform/os/SystemLog.h"
#include "platform/runtime/Log.h"
#include "server/ServerEntry.h"
#include "server/Service.h"
#include "server/ServiceProgram.h"
#include "server/TesmarinMediaServer.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

using tsm::test::RecordingRunner;
using tsm::test::ShowText;

// In-process tests of the verbs: each case calls the server's main function through Main and then
// reads what the recorder, the event sink and the temporary folder took in. The recorder, sink,
// waits and file paths lie outside the fixture, so SetUp sets them anew before each case.
class VerbsTest : public ::testing::Test {
protected:
    // Everything a verb could change must be redirected here before the first call of Main, since
    // Main runs the real entry function in the test's own process.
    void SetUp() override {
        tsm::os::ServiceControl::SetRunnerForTesting(m_Runner);
        tsm::os::SystemLog::SetSinkForTesting(
            [this](tsm::os::SystemLog::Kind, const std::string& message) { m_Events.push_back(message); });
        CTesmarinMediaServer::Instance().SetWaitsForTesting(1, 200);
        // The paths are changed in place through the returned reference; install and update then
        // write below m_Dir, and the cases read the files back through the same paths.
        tsm::server::GetServiceFilePaths().unitFile = m_Dir.File("tesmarin-media-server.service");
        tsm::server::GetServiceFilePaths().polkitRule = m_Dir.File("50-tesmarin-media.rules");
        // Nothing installed: "install" names the running program.
        tsm::server::GetServiceFilePaths().installedProgram = m_Dir.File("not-installed");
    }
    // The sink's lambda holds this fixture's address, so it must be taken out before the fixture
    // is destroyed; a later message would otherwise reach a dead m_Events.
    void TearDown() override {
        tsm::os::ServiceControl::SetRunnerForTesting(nullptr);
        tsm::os::SystemLog::SetSinkForTesting(nullptr);
    }

    // Builds argv as the C runtime would: {"start"} gives argc 2 and three pointers, the last one
    // null and not counted. The pointers are taken after the insert, which may move the strings.
    // The program name has no folder and names no file here, which the console-run cases rely on.
    int Main(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "TesmarinMediaServer");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        return TesmarinMediaServerMain(static_cast<int>(arguments.size()), argv.data());
    }

    // Shared with ServiceControl. A case that puts a new recorder here must also pass it to
    // SetRunnerForTesting, or Lines() would be read from one that receives no commands.
    std::shared_ptr<RecordingRunner> m_Runner = std::make_shared<RecordingRunner>();
    std::vector<std::string> m_Events;
    tsm::test::TempDir m_Dir;
};

// Compared as a whole with the recorded command line, so the order of the properties counts as
// well as their names.
constexpr const char* kShow =
    "systemctl show --no-pager --property=LoadState,ActiveState,SubState,ExecMainStatus,StatusText -- "
    "tesmarin-media-server.service";
// With --no-block systemctl returns before the job is done, which is why the successful rows below
// expect further "show" calls after it.
constexpr const char* kStart = "systemctl start --no-block -- tesmarin-media-server.service";
constexpr const char* kStop = "systemctl stop --no-block -- tesmarin-media-server.service";

// One row of the table: what systemctl answers, and what the verb must then return, run, log and
// report.
struct VerbCase {
    const char* verb;
    std::vector<std::string> shows;  // successive answers of "systemctl show"
    int startStatus;                 // of "systemctl start"
    // In the failed start rows the event text repeats this code in hex: 9 goes with "0x00000009".
    int code;
    // The full list of commands in order, so an extra or missing systemctl call fails the row.
    std::vector<std::string> lines;
    // An empty text skips this check, whereas an empty event below demands that no event was
    // written.
    const char* logged;  // a text among the logged lines
    const char* event;   // the event-log entry, "" for none
};

TEST_F(VerbsTest, ServiceVerbsInAnyLetterCaseGiveTheirCommandsAndCodes) {
    // The start codes tell the failures apart: 4 when the first "show" already says active, 7 when
    // the start command or the console run fails, 9 when the start was accepted but the unit then
    // turned to failed. In the "deactivating" row the verb asks again until "inactive" and starts
    // only then, hence two shows before kStart. The StopAsAdmin row scripts a single "active" and
    // runs into the time-out.
    const VerbCase cases[] = {
        {"start",
         {ShowText("inactive"), ShowText("activating"), ShowText("active")},
         0,
         0,
         {kShow, kStart, kShow, kShow},
         "Service started successfully.",
         ""},
        {"START", {ShowText("active")}, 0, 4, {kShow}, "already running", "ServiceStart failed w/err 0x00000004"},
        {"Start",
         {ShowText("inactive"), ShowText("failed", 4)},
         0,
         9,
         {kShow, kStart, kShow},
         "  Exit Code: 4",
         "ServiceStart failed w/err 0x00000009"},
        {"start",
         {ShowText("inactive")},
         5,
         7,
         {kShow, kStart},
         "StartService failed (5)",
         "ServiceStart failed w/err 0x00000007"},
        // No unit: a console run is started, and this program name is no file here.
        {"start",
         {ShowText("inactive", 0, "not-found")},
         0,
         7,
         {kShow},
         "Starting the server failed (2)",
         "ServiceStart failed w/err 0x00000007"},
        {"start",
         {ShowText("deactivating"), ShowText("inactive"), ShowText("active")},
         0,
         0,
         {kShow, kShow, kStart, kShow},
         "Service start pending...",
         ""},
        {"stop", {ShowText("inactive")}, 0, 0, {kShow}, "Service is already stopped.", ""},
        {"STOP",
         {ShowText("active"), ShowText("deactivating"), ShowText("inactive")},
         0,
         0,
         {kShow, kStop, kShow, kShow},
         "Service stopped successfully",
         ""},
        {"StopAsAdmin", {ShowText("active")}, 0, 0, {kShow, kStop, kShow, kShow}, "Wait timed out", ""},
        {"SetRunAuto",
         {ShowText("inactive")},
         0,
         0,
         {kShow, "systemctl enable -- tesmarin-media-server.service"},
         "",
         ""},
        {"setrunmanual",
         {ShowText("active")},
         0,
         0,
         {kShow, "systemctl disable -- tesmarin-media-server.service"},
         "",
         ""},
        {"setRunManual", {ShowText("active", 0, "not-found")}, 0, 2, {kShow}, "OpenService failed", ""},
        {"IS64BIT", {}, 0, 64, {}, "", ""},
    };
    for (const VerbCase& c : cases) {
        SCOPED_TRACE(c.verb);
        // A fresh recorder for each row: commands and leftover answers of the row before would
        // otherwise mix into this one.
        m_Runner = std::make_shared<RecordingRunner>();
        tsm::os::ServiceControl::SetRunnerForTesting(m_Runner);
        std::vector<RecordingRunner::Reply> shows;
        // The 0 is the exit status of "systemctl show" itself; the unit's state lies in the text.
        for (const std::string& text : c.shows) shows.push_back({0, text});
        m_Runner->Script("show", shows);
        // Scripted for the stop and start-type rows too; a start they should not make would show
        // up in the comparison of the lines.
        m_Runner->Script("start", {{c.startStatus, ""}});
        m_Events.clear();
        // Must exist before Main runs to catch its log lines, and ends with the row, so a text
        // logged by an earlier row cannot satisfy this one.
        tsm::log::Capture capture;
        EXPECT_EQ(Main({c.verb}), c.code);
        std::vector<std::string> lines = m_Runner->Lines();
        // A stop that never ends is asked about until the time-out; the first answers are what counts.
        if (lines.size() > c.lines.size() && std::string(c.logged) == "Wait timed out") lines.resize(c.lines.size());
        EXPECT_EQ(lines, c.lines);
        if (*c.logged) {
            EXPECT_TRUE(tsm::test::Logged(capture, c.logged)) << c.logged;
        }
        if (*c.event) {
            EXPECT_EQ(m_Events, std::vector<std::string>{c.event});
        } else {
            EXPECT_TRUE(m_Events.empty());
        }
    }
}

TEST_F(VerbsTest, UnreachableServiceManagerStartsAConsoleRunAndRefusesTheStartType) {
    // The status -1 makes "show" itself fail, unlike the "not-found" rows, where it succeeds and
    // reports that there is no unit.
    m_Runner->Script("show", {{-1, ""}});
    // Start falls back to a console run (this program name is no file here).
    EXPECT_EQ(Main({"start"}), 7);
    EXPECT_EQ(m_Events, std::vector<std::string>{"ServiceStart failed w/err 0x00000007"});
    // A missing unit gives 2 in the table above; a failed query gives 1, as there is no console
    // run to fall back to for a start type.
    EXPECT_EQ(Main({"setrunauto"}), 1);
}

// The service user runs a copy of the program in a folder open to it, as an installed
// one would be: the test does not depend on where the clone and its build lie.
TEST_F(VerbsTest, InstallWritesAUnitSystemdAcceptsAndEnablesIt) {
    std::string why;
    // The unit names the user tesmarin, and install checks that this account can run the program,
    // so the case is skipped where the account cannot be made known.
    if (!tsm::test::MakeServiceUserKnownPrivately(&why)) GTEST_SKIP() << why;
    // Kept in scope to the end of the case: the unit holds this path, and systemd-analyze looks
    // for the program there.
    const tsm::test::ReachableServerProgram program("tesmarin");
    if (program.Path().empty()) GTEST_SKIP() << program.Why();
    tsm::server::GetServiceFilePaths().installedProgram = program.Path();
    ASSERT_EQ(Main({"Install"}), 0);
    const std::string unit = tsm::test::ReadFile(tsm::server::GetServiceFilePaths().unitFile);
    EXPECT_NE(unit.find("ExecStart=\"" + program.Path() + "\"\n"), std::string::npos) << unit;
    for (const char* line : {"Type=notify\n", "User=tesmarin\n", "StateDirectory=tesmarin-media\n",
                             "NoNewPrivileges=yes\n", "ProtectSystem=strict\n", "WantedBy=multi-user.target\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    // No verb on the command line: the run started by systemd is the service.
    const size_t exec = unit.find("ExecStart=\"");
    ASSERT_NE(exec, std::string::npos);
    // The character before the line's end must be the closing quote; with a verb after the
    // program, as in "/x/server" start, it would be a "t".
    EXPECT_EQ(unit.substr(unit.find('\n', exec) - 1, 1), "\"");
    struct stat info;
    ASSERT_EQ(::stat(tsm::server::GetServiceFilePaths().unitFile.c_str(), &info), 0);
    // The mask drops the file type bits: 0100644 & 0777 is 0644.
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    const std::vector<std::string> lines = m_Runner->Lines();
    // Guards the index below: size() is unsigned, so size() - 2 would wrap round for a shorter
    // list.
    ASSERT_GE(lines.size(), 2u);
    // The reload comes before the enable, so systemd has read the new unit by then. Earlier
    // commands are left open; only the last two are fixed.
    EXPECT_EQ(lines[lines.size() - 2], "systemctl daemon-reload");
    EXPECT_EQ(lines.back(), "systemctl enable -- tesmarin-media-server.service");

    // systemd's own check of the unit, with the service user it names made known to it.
    tsm::test::TempDir root;
    std::string output;
    // systemd takes the unit's name from the file name, so the copy must keep it.
    const std::string unitPath = root.File("tesmarin-media-server.service");
    tsm::test::WriteFile(unitPath, unit);
    const tsm::test::ProcessResult verify =
        tsm::test::RunProcess({"/usr/bin/systemd-analyze", "verify", "--man=no", unitPath}, 60000);
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    // The exit code alone is not enough: systemd-analyze can print a warning about a unit, such as
    // an unknown key, and still end with 0.
    EXPECT_EQ(verify.output.find("tesmarin-media-server.service:"), std::string::npos) << verify.output;

    // A new recorder, so that the list read below holds the commands of the uninstall alone.
    m_Runner = std::make_shared<RecordingRunner>();
    tsm::os::ServiceControl::SetRunnerForTesting(m_Runner);
    m_Runner->Script("show", {{0, ShowText("inactive")}});
    EXPECT_EQ(Main({"UNINSTALL"}), 0);
    EXPECT_NE(::stat(tsm::server::GetServiceFilePaths().unitFile.c_str(), &info), 0);
    const std::vector<std::string> removed = m_Runner->Lines();
    ASSERT_GE(removed.size(), 2u);
    EXPECT_EQ(removed[removed.size() - 2], "systemctl disable -- tesmarin-media-server.service");
    // The reload is last, so that systemd also drops the unit whose file is gone.
    EXPECT_EQ(removed.back(), "systemctl daemon-reload");
}

// The unit names the installed program; a program the service user cannot reach (a
// build under a 0700 home folder) is refused before anything is written or enabled.
TEST_F(VerbsTest, InstallNamesTheInstalledProgramAndRefusesOneTheServiceUserCannotRun) {
    std::string why;
    if (!tsm::test::MakeServiceUserKnownPrivately(&why)) GTEST_SKIP() << why;
    tsm::test::TempDir prefix;
    // The service user needs search permission on every folder above the program, this prefix
    // included.
    ASSERT_EQ(::chmod(prefix.Path().c_str(), 0755), 0);
    std::string output;
    ASSERT_TRUE(tsm::test::InstallBuildInto(prefix.Path(), &output)) << output;
    const std::string installed = prefix.Path() + "bin/TesmarinMediaServer";
    tsm::test::TempDir home;
    // Only this folder shuts the account out: "build" and the program below it are both 0755. The
    // check must therefore look at the parent folders, not just at the file's own mode.
    ASSERT_EQ(::chmod(home.Path().c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((home.Path() + "build").c_str(), 0755), 0);
    const std::string closed = home.Path() + "build/TesmarinMediaServer";
    tsm::test::WriteFile(closed, tsm::test::ReadFile(installed));
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);

    // An installed copy names itself; a program of the build tree names the installed one when there.
    EXPECT_EQ(tsm::server::ServiceProgramPath(installed, closed), installed);
    EXPECT_EQ(tsm::server::ServiceProgramPath(closed, installed), installed);
    // The first argument is the running program, the second the installed one; where the second
    // does not exist, the running one is named.
    EXPECT_EQ(tsm::server::ServiceProgramPath(closed, prefix.Path() + "missing"), closed);
    EXPECT_TRUE(tsm::server::AccountCanExecute("tesmarin", installed));
    EXPECT_FALSE(tsm::server::AccountCanExecute("tesmarin", closed));
    // An unknown account counts as unable to run the program, even one that is open to others.
    EXPECT_FALSE(tsm::server::AccountCanExecute("no-such-account-here", installed));

    // This file exists, so install picks it over the running test program and meets the refusal.
    tsm::server::GetServiceFilePaths().installedProgram = closed;
    {
        tsm::log::Capture capture;
        EXPECT_EQ(Main({"install"}), 1);
        EXPECT_TRUE(tsm::test::Logged(capture, "The service user tesmarin cannot run " + closed));
        EXPECT_TRUE(tsm::test::Logged(capture, "cmake --install"));
    }
    struct stat info;
    EXPECT_NE(::stat(tsm::server::GetServiceFilePaths().unitFile.c_str(), &info), 0);
    // Other commands may have been recorded; what matters is that systemctl was not called, so
    // nothing was reloaded or enabled.
    for (const std::string& line : m_Runner->Lines()) EXPECT_EQ(line.find("systemctl"), std::string::npos) << line;

    // The same fixture again with just the path changed, which shows that the refusal came from
    // the program's place and left nothing behind that blocks a later install.
    tsm::server::GetServiceFilePaths().installedProgram = installed;
    ASSERT_EQ(Main({"install"}), 0);
    const std::string unit = tsm::test::ReadFile(tsm::server::GetServiceFilePaths().unitFile);
    EXPECT_NE(unit.find("ExecStart=\"" + installed + "\"\n"), std::string::npos) << unit;
    const tsm::test::ProcessResult verify = tsm::test::RunProcess(
        {"/usr/bin/systemd-analyze", "verify", "--man=no", tsm::server::GetServiceFilePaths().unitFile}, 60000);
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_EQ(verify.output.find("tesmarin-media-server.service:"), std::string::npos) << verify.output;
}

TEST_F(VerbsTest, UpdateLetsTheGroupStartStopAndRestartThisUnitOnly) {
    ASSERT_EQ(Main({"update"}), 0);
    const std::string rule = tsm::test::ReadFile(tsm::server::GetServiceFilePaths().polkitRule);
    EXPECT_EQ(rule, tsm::server::PolkitRuleText());
    // The three conditions are the action, the unit and the group; the list of verbs then narrows
    // what may be done with the unit.
    EXPECT_NE(rule.find("action.id == \"org.freedesktop.systemd1.manage-units\""), std::string::npos);
    EXPECT_NE(rule.find("action.lookup(\"unit\") == \"tesmarin-media-server.service\""), std::string::npos);
    EXPECT_NE(rule.find("subject.isInGroup(\"tesmarin\")"), std::string::npos);
    EXPECT_NE(rule.find("verb == \"start\" || verb == \"stop\" || verb == \"restart\""), std::string::npos);
    // One grant only, behind all three tests; nothing for other actions or units.
    EXPECT_EQ(rule.find("polkit.Result.YES"), rule.rfind("polkit.Result.YES"));
    // Searched as plain substrings of the whole rule, comments included. "Result.AUTH" covers
    // every answer that asks for a password, such as AUTH_ADMIN and AUTH_SELF.
    for (const char* absent : {"manage-unit-files", "reload-daemon", "enable", "set-property", "Result.AUTH"})
        EXPECT_EQ(rule.find(absent), std::string::npos) << absent;
}

// The program itself, run as an ordinary account, inside the test's own network: a copy
// that account can reach wherever the build lies.
TEST(VerbsAsUser, VerbsThatChangeTheSystemRefuseWithoutRoot) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    // The entry lies in static storage that a later account lookup may overwrite, so its name is
    // handed on at once.
    const passwd* nobody = ::getpwuid(65534);
    if (!nobody) GTEST_SKIP() << "no account with the id 65534";
    const tsm::test::ReachableServerProgram program(nobody->pw_name);
    if (program.Path().empty()) GTEST_SKIP() << program.Why();
    for (const char* verb : {"install", "uninstall", "update", "firewall", "setrunauto", "SetRunManual"}) {
        SCOPED_TRACE(verb);
        // The supplementary groups are cleared as well as the two ids changed, or the program
        // would keep the groups of the account running the test.
        const tsm::test::ProcessResult result = tsm::test::RunProcess(
            {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program.Path(), verb}, 30000);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        // The text shows that the program itself refused: setpriv can also fail with a code of its
        // own.
        EXPECT_NE(result.output.find("needs administrator rights: run it as root"), std::string::npos) << result.output;
    }
}

TEST(VerbsRun, ARunNeitherStartedBySystemdNorInTheForegroundEndsWithSeven) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    // No argument and an unknown word must end alike: without NOTIFY_SOCKET and without
    // "foreground" neither counts as a run of the server.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"no-such-verb"}}) {
        std::string output;
        EXPECT_EQ(tsm::test::RunServerProgram(arguments, &output), 7) << output;
    }
}

TEST(VerbsRun, IsSixtyFourBitEndsWithSixtyFour) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    std::string output;
    // The same verb as the IS64BIT row, but as a real process: 64 must come back as its exit
    // status, which has room for 0 to 255.
    EXPECT_EQ(tsm::test::RunServerProgram({"Is64Bit"}, &output), 64) << output;
}

}  // namespace
