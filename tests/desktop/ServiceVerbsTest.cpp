// The verbs the main window and the options sheet send, run by the real server
// program against a stand-in systemctl: as root, in a child with a mount namespace
// of its own (the stand-in bound over systemctl, a scratch folder over polkit's
// rules) inside the test's private network, so nothing reaches the host's services.
// The databases move runs the whole way: the sheet's OK stops the service, the
// window closes, and the server's "movedbs" moves the files once the program is gone.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "DesktopTestSupport.h"
#include "ModalScript.h"
#include "WelcomeDecliner.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/Msg.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/MainFrameCommands.h"
#include "desktop/Options/FileLocationsPresenter.h"
#include "desktop/Options/OptionsPage.h"
#include "desktop/Options/PSOptions.h"
#include "desktop/Options/ServerVerbLauncher.h"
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

// In a forked child: a mount namespace of its own with the stand-in over
// systemctl and a scratch folder over polkit's rules; exits 100-102 when it cannot.
void EnterServiceSandbox(const tsm::test::TempDir& dir) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(100);
    for (const char* systemctl : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (std::filesystem::exists(systemctl) &&
            ::mount(dir.File("systemctl").c_str(), systemctl, nullptr, MS_BIND, nullptr) != 0)
            ::_exit(101);
    std::filesystem::create_directories("/etc/polkit-1/rules.d");
    if (::mount(dir.File("rules").c_str(), "/etc/polkit-1/rules.d", nullptr, MS_BIND, nullptr) != 0) ::_exit(102);
}

template <typename Condition>
bool WaitFor(Condition condition, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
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
        EnterServiceSandbox(dir);
        // The verbs go to the server program of the application's folder.
        CTesmarinMediaApp app(CMainFrame::Factory(), {.programFolder = TSM_SERVER_PROGRAM_FOLDER});
        int failed = 0;
        // Server > Start Server, then Stop Server, as the window sends them.
        CMainFrameCommands::ProgramLauncher("CMainFrame::OnStartServer")("start");
        failed |= WaitFor([] { return CDBFuncs::GetServiceStatus() == 4; }) ? 0 : 1;
        CMainFrameCommands::ProgramLauncher("CMainFrame::OnStopServer")("stop");
        failed |= WaitFor([] { return CDBFuncs::GetServiceStatus() == 1; }) ? 0 : 2;
        // The options sheet's start box ticked, then Register.
        const tsm::options::ServerVerbLauncher sheet = CMainFrameCommands::ProgramLauncher("CPPOptionsServer::OnOK");
        sheet("setrunauto");
        failed |= WaitFor([] { return CDBFuncs::GetServiceStartupType() == 2; }) ? 0 : 4;
        sheet("update");
        const std::string rule = dir.File("rules") + "/50-tesmarin-media.rules";
        failed |=
            WaitFor([&] { return Read(rule).find("subject.isInGroup(\"tesmarin\")") != std::string::npos; }) ? 0 : 8;
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100-102: no private mounts; else the bits of what failed\n"
                                      << Read(dir.File("calls"));
    const std::string calls = Read(dir.File("calls"));
    for (const char* call :
         {"start --no-block -- tesmarin-media-server.service", "stop --no-block -- tesmarin-media-server.service",
          "enable -- tesmarin-media-server.service"})
        EXPECT_NE(calls.find(call), std::string::npos) << call << "\n" << calls;
}

// Every row of every table in a stable order: what a move must keep.
std::string Rows(sqlite3* db) {
    auto query = [db](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
        while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
        sqlite3_finalize(statement);
        return true;
    };
    std::vector<std::string> tables;
    query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
          [&](sqlite3_stmt* s) { tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))); });
    std::string text;
    for (const std::string& table : tables) {
        text += "[" + table + "]\n";
        auto line = [&](sqlite3_stmt* s) {
            for (int column = 0; column < sqlite3_column_count(s); ++column) {
                const unsigned char* value = sqlite3_column_text(s, column);
                text += (column ? "|" : "") + std::string(value ? reinterpret_cast<const char*>(value) : "NULL");
            }
            text += "\n";
        };
        if (!query("SELECT * FROM \"" + table + "\" ORDER BY rowid", line))
            query("SELECT * FROM \"" + table + "\"", line);
    }
    return text;
}

std::string LibraryRows() {
    CDB* db = CDB::GetDB(false);
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (!db || !helper) return "no databases";
    return Rows(db->GetConnection()) + "--- helper\n" + Rows(helper->GetConnection());
}

// Waits at most `seconds` for the child; one that hangs is killed.
int WaitForChild(pid_t child, int seconds) {
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, seconds);
    if (ended) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -2;
}

// The program's side of a databases move, in the forked child: a small library,
// Tools > Options with a new databases folder on File Locations, OK, "move now";
// the window closes and the program ends as its main does. Each failed step is
// written to `report`.
void MoveTheDatabasesFromTheSheet(const tsm::test::TempDir& dir, const std::string& target) {
    std::ofstream report(dir.File("report"));
    tsm::test::EnsureApplication();
    auto& dialogs = tsm::test::ScriptedDialogService::Install();
    dialogs.answers = {CFileLocationsPresenter::kMoveNow};
    tsm::test::WelcomeDecliner welcomes;
    {
        CTesmarinMediaApp app(CMainFrame::Factory(), {.programFolder = TSM_SERVER_PROGRAM_FOLDER});
        if (!app.InitInstance()) {
            report << "the program did not start\n";
            return;
        }
        CDB* db = CDB::GetDB(false);
        std::unique_ptr<CDBItemFolder> root;
        if (!db->GetRootFolder(root) || !root) report << "no library root\n";
        const long long folder =
            root ? db->InsertFolder(30, root->ID, 0, 0, true, "Holiday", "", 0, 0, 0, "/m/Holiday") : 0;
        for (const char* title : {"Beach", "Hills"}) {
            CDBItemFile file;
            file.Type = 11;
            file.Title = file.SortTitle = file.FileName = title;
            file.Path = std::string("/m/Holiday/") + title + ".mkv";
            db->AddFile(&file, folder);
        }
        CMainFrame* frame = CMainFrame::Of(app);
        tsm::test::ModalScript script({[&](QWidget* modal) {
            auto* sheet = qobject_cast<CPSOptions*>(modal);
            if (!sheet) return;
            for (int page = 0; page < sheet->PageCount(); ++page)
                if (sheet->PageKind(page) == tsm::options::OptionsPage::FileLocations) sheet->SelectPage(page);
            if (auto* databases = sheet->Page(sheet->CurrentPage())->findChild<QLineEdit*>("1013"))
                databases->setText(QString::fromStdString(target));
            tsm::test::PressOK(sheet);
        }});
        frame->Router().Run(CommandId::kOptions);
        if (!tsm::test::ProcessEventsUntil([&] { return !frame->isVisible(); }, 60000))
            report << "the window stayed open after the sheet\n";
        if (app.GetPendingDatabasesFolder() != target) report << "pending: " << app.GetPendingDatabasesFolder() << "\n";
        if (dialogs.specs.empty() || dialogs.specs.front().mainInstruction != CMsg(752).Text())
            report << "the move was never asked\n";
        std::ofstream(dir.File("rows")) << LibraryRows();
        app.StopAll();
        app.ExitInstance();
    }
}

TEST(ServiceVerbs, ADatabasesMoveStopsTheServiceAndTheServerMovesBothFilesOnceTheProgramHasGone) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::test::DataDirScope data;
    tsm::test::TempDir dir;
    WriteStandIn(dir.Path());
    std::ofstream(dir.File("active")) << "active\n";
    std::filesystem::create_directories(dir.File("rules"));
    tsm::test::TempDir elsewhere;
    const std::string target = elsewhere.Path() + "moved dbs/";
    std::filesystem::create_directories(target);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        EnterServiceSandbox(dir);
        MoveTheDatabasesFromTheSheet(dir, target);
        ::_exit(0);
    }
    ASSERT_EQ(WaitForChild(child, 90), 0) << "100-102: no private mounts; -2: the program hung";
    EXPECT_EQ(Read(dir.File("report")), "");
    EXPECT_NE(Read(dir.File("calls")).find("stop --no-block -- tesmarin-media-server.service"), std::string::npos)
        << Read(dir.File("calls"));

    // The server program waits for the desktop's lock, then moves and names the folder.
    auto storedFolder = [] {
        const std::string folder = CDBConfig::GetDB(false, false)->GetPathToDBs();
        CDBConfig::ReleaseDB(false);
        return folder;
    };
    EXPECT_TRUE(WaitFor([&] { return storedFolder() == target; }, 60)) << storedFolder();
    for (const char* file : {"TesmarinMediaMain.tsm", "TesmarinMediaHelper.tsm"}) {
        EXPECT_TRUE(std::filesystem::exists(target + file)) << file;
        EXPECT_FALSE(std::filesystem::exists(data.Path() + file)) << file;
    }
    // Opened where the configuration now points: every row as the program left it.
    const std::string rows = LibraryRows();
    EXPECT_EQ(CDBBase::s_PathToDBs, target);
    EXPECT_NE(rows.find("|Hills|"), std::string::npos);
    EXPECT_EQ(rows, Read(dir.File("rows")));
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
}

}  // namespace
