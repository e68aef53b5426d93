// The verbs the main window and the options sheet send, run by the real server
// program against a stand-in systemctl: as root, in a child with a mount namespace
// of its own (the stand-in bound over systemctl, a scratch folder over polkit's
// rules) inside the test's private network, so nothing reaches the host's services.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/Database/Main/DBFuncs.h"
#include "desktop/MainFrame/MainFrameCommands.h"
#include "desktop/options/ServerVerbLauncher.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A systemctl that records its arguments and keeps the unit's state in files.
void WriteStandIn(const std::string& dir) {
    std::ofstream script(dir + "systemctl");
    script << "#!/bin/sh\n"
           << "d='" << dir << "'\n"
           << "echo \"$*\" >> \"$d/calls\"\n"
           << "case \"$1\" in\n"
           << "  show) printf 'LoadState=loaded\\nActiveState=%s\\nSubState=x\\nExecMainStatus=0\\nStatusText=\\n"
              "UnitFileState=%s\\n' \"$(cat \"$d/active\" 2>/dev/null || echo inactive)\" "
              "\"$(cat \"$d/enabled\" 2>/dev/null || echo disabled)\" ;;\n"
           << "  start) echo active > \"$d/active\" ;;\n"
           << "  stop) echo inactive > \"$d/active\" ;;\n"
           << "  enable) echo enabled > \"$d/enabled\" ;;\n"
           << "  disable) echo disabled > \"$d/enabled\" ;;\n"
           << "esac\nexit 0\n";
    script.close();
    std::filesystem::permissions(dir + "systemctl", std::filesystem::perms::owner_all);
}

template <typename Condition>
bool WaitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(ServiceVerbs, TheWindowsAndTheSheetsVerbsReachTheServiceManagerThroughTheServerProgram) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::test::TempDir dir;
    WriteStandIn(dir.Path());
    std::filesystem::create_directories(dir.File("rules"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(100);
        for (const char* systemctl : {"/usr/bin/systemctl", "/bin/systemctl"})
            if (std::filesystem::exists(systemctl) &&
                ::mount(dir.File("systemctl").c_str(), systemctl, nullptr, MS_BIND, nullptr) != 0)
                ::_exit(101);
        std::filesystem::create_directories("/etc/polkit-1/rules.d");
        if (::mount(dir.File("rules").c_str(), "/etc/polkit-1/rules.d", nullptr, MS_BIND, nullptr) != 0) ::_exit(102);
        tsm::options::SetServerProgramFolderForTesting(TSM_SERVER_PROGRAM_FOLDER);
        int failed = 0;
        // Server > Start Server, then Stop Server, as the window sends them.
        CMainFrameCommands::Launcher("CMainFrame::OnStartServer")("start");
        failed |= WaitFor([] { return CDBFuncs::GetServiceStatus() == 4; }) ? 0 : 1;
        CMainFrameCommands::Launcher("CMainFrame::OnStopServer")("stop");
        failed |= WaitFor([] { return CDBFuncs::GetServiceStatus() == 1; }) ? 0 : 2;
        // The options sheet's start box ticked, then Register.
        const tsm::options::ServerVerbLauncher sheet = CMainFrameCommands::Launcher("CPPOptionsServer::OnOK");
        sheet("setrunauto");
        failed |= WaitFor([] { return CDBFuncs::GetServiceStartupType() == 2; }) ? 0 : 4;
        sheet("update");
        const std::string rule = dir.File("rules") + "/50-tesmarin-media.rules";
        failed |= WaitFor([&] { return Read(rule).find("subject.isInGroup(\"tesmarin\")") != std::string::npos; }) ? 0
                                                                                                                 : 8;
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100-102: no private mounts; else the bits of what failed\n"
                                      << Read(dir.File("calls"));
    const std::string calls = Read(dir.File("calls"));
    for (const char* call : {"start --no-block -- tesmarin-media-server.service",
                             "stop --no-block -- tesmarin-media-server.service",
                             "enable -- tesmarin-media-server.service"})
        EXPECT_NE(calls.find(call), std::string::npos) << call << "\n" << calls;
}

}  // namespace
