// The desktop program's start-up and stop on a real data folder: the order of its
// pieces, the first run against a later one, the failures that end a start, and
// one instance per data folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QImage>
#include <QListWidget>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "ModalScript.h"
#include "PieceJournal.h"
#include "WelcomeDecliner.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Intake/ThreadWatchFolders.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/WindowPlacement.h"
#include "desktop/MainFrame/LibraryMaintenance.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/TrayIcon.h"
#include "desktop/Welcome/DlgWelcome.h"
#include "platform/runtime/Log.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

using tsm::test::EnsureApplication;
using tsm::test::ProcessEventsUntil;
using tsm::test::ScriptedDialogService;

// Names as the journal writes them, in the order the library threads must start. The first case
// compares the journal with the whole list. The failing-thread case counts on "process folders
// thread" standing at index 4, with the four threads before it being the ones to stop, so a change
// of order here changes what both cases demand.
const std::vector<std::string> kThreadsInStartOrder = {
    "mutex watching thread",   "criteria queue thread",          "transcoders thread",
    "file queue thread",       "process folders thread",         "folder update thread",
    "streaming status thread", "transcoding folder size thread", "online queue thread"};

// Reads a single number from the library database. A query that cannot be prepared or gives no row
// yields -1, which no check here expects, so a broken query cannot pass for an empty table.
long long CountRows(const char* sql) {
    sqlite3* db = CDB::GetDB(false)->GetConnection();
    sqlite3_stmt* statement = nullptr;
    long long count = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    // Reached on each path: finalizing the null statement left by a failed prepare does nothing.
    sqlite3_finalize(statement);
    return count;
}

// Gives each case a new data folder, a dialog service that records instead of showing, and an
// answer to the welcome. The folder scope is a member, so it exists before SetUp runs and lasts
// until after TearDown. Cases that start the program twice do so on the same folder, and the
// second run finds what the first one left.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's pieces reach the network: only ever inside the test's own.
        TSM_REQUIRE_PRIVATE_NETWORK();
        EnsureApplication();
        // Each case starts the program as a new process would: on a data folder of
        // its own, reading the databases folder from it.
        tsm::test::UseLibraryFolder("");
        m_Dialogs = &ScriptedDialogService::Install();
        // A new data folder makes a first run, and a first run opens the welcome. This helper
        // turns it down for the cases that are about something else, and counts how often it did.
        m_Welcomes = std::make_unique<tsm::test::WelcomeDecliner>();
    }
    void TearDown() override { CDialogService::Install(nullptr); }
    tsm::test::DataDirScope m_Data;
    ScriptedDialogService* m_Dialogs = nullptr;
    std::unique_ptr<tsm::test::WelcomeDecliner> m_Welcomes;
};

// Two application objects live one after the other on one data folder. The inner block ends the
// first before the second is built, so the second run has only the stored data to tell it that it
// is not the first, and the queue entry planted below to reset.
TEST_F(StartUp, FirstRunWelcomesAndALaterRunResetsThePlayQueueInstead) {
    // Made before the application, so that the opening banner is among the records. The
    // application is told not to configure logging itself.
    tsm::log::Capture log;
    // The first run's welcome: one folder with a picture, walked by the real library threads.
    tsm::test::TempDir pictures;
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(pictures.File("dot.png"))));
    // The script below fills in the welcome itself, so the automatic refusal must stay out of its
    // way until the second run.
    m_Welcomes->enabled = false;
    // The folder watcher's first pass soon, so that Update All below finds it in its loop.
    const int firstPass = CThreadWatchFolders::s_FirstLivePassMs.exchange(100);
    // Set up before the start, because the dialog is modal and has to be answered from inside its
    // own event loop. An assertion that fails in here leaves only this step, not the whole case.
    tsm::test::ModalScript welcome({[&](QWidget* modal) {
        auto* dialog = qobject_cast<CDlgWelcome*>(modal);
        ASSERT_TRUE(dialog);
        // Only the picture folder may remain in the list: the counting walk below is expected to
        // find exactly one item there.
        dialog->FolderList()->clear();
        dialog->AddLine(0, pictures.Path());
        tsm::test::PressOK(dialog);
    }});
    {
        // Declared before the application, which keeps a pointer to it as observer; locals are
        // destroyed in reverse order, so the journal outlives its user.
        tsm::test::PieceJournal journal;
        CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false, .observer = &journal});
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(app.IsFirstRun());
        EXPECT_EQ(log.Count(400, "================= Tesmarin Media GUI ================="), 1);
        bool banner = false;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. One fitting record is enough, since the flag is only or-ed.
        for (const auto& record : log.Records())
            banner |= record.message.rfind("Version: ", 0) == 0 &&
                      record.message.find("test_desktop  (64 bits)") != std::string::npos;
        EXPECT_TRUE(banner);
        EXPECT_EQ(journal.Lines("start ").front(), "device profiles");
        std::vector<std::string> threads = journal.Lines("start ");
        // Drops the pieces that are not library threads and keeps the order of the rest. Other
        // pieces may therefore start in between, while a missing, doubled or misplaced thread
        // still breaks the comparison.
        threads.erase(std::remove_if(threads.begin(), threads.end(),
                                     [](const std::string& name) {
                                         return std::find(kThreadsInStartOrder.begin(), kThreadsInStartOrder.end(),
                                                          name) == kThreadsInStartOrder.end();
                                     }),
                      threads.end());
        EXPECT_EQ(threads, kThreadsInStartOrder);
        EXPECT_NE(app.GetThreadWatchMutex(), nullptr);
        EXPECT_NE(app.GetCtrlPoint(), nullptr);
        ASSERT_TRUE(ProcessEventsUntil([&] { return welcome.Done(); }, 60000));
        EXPECT_TRUE(CMainFrame::Of(app)->isVisible());
        EXPECT_EQ(CMainFrame::Of(app)->windowTitle(), "Tesmarin Media");
        EXPECT_EQ(m_Dialogs->asked, std::vector<std::string>{});
        const std::string picture = "SELECT COUNT(*) FROM Files WHERE Path='" + pictures.File("dot.png") + "'";
        EXPECT_TRUE(ProcessEventsUntil([&] { return CountRows(picture.c_str()) == 1; }, 60000));
        // Beside its first walk the folder gets the counting one, which gives the progress its total.
        EXPECT_TRUE(ProcessEventsUntil(
            [&] { return log.Count(400, "Counted 1 items (m: 0, c: 1): " + pictures.Path()) == 1; }, 60000));
        // The folder watcher updates nothing while anything waits to be processed.
        EXPECT_TRUE(
            ProcessEventsUntil([] { return CLibraryMaintenance::QueuesEmpty(*CDBHelper::GetDB(false)); }, 60000));

        // A renderer's queue entry left playing by this run.
        sqlite3* db = CDB::GetDB(false)->GetConnection();
        // The file row goes in first, so that the queue entry's FileID 5 has something to refer
        // to. The entry gets FileStatus 2; the second run must turn that into 0, which the two
        // counts near the end check.
        ASSERT_EQ(
            sqlite3_exec(db,
                         "INSERT INTO Files(ID) VALUES(5);"
                         "INSERT INTO RemotePlayerFiles(FileID, DeviceID, FileStatus, FileOrder) VALUES(5, 1, 2, 0);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

        // Choosing a language renames the default folders for the players too.
        // The library's threads may mark other folders meanwhile: each default folder
        // must be among the marked ones.
        auto ids = [](sqlite3* connection, const char* sql) {
            std::set<long long> found;
            sqlite3_stmt* query = nullptr;
            if (sqlite3_prepare_v2(connection, sql, -1, &query, nullptr) == SQLITE_OK)
                while (sqlite3_step(query) == SQLITE_ROW) found.insert(sqlite3_column_int64(query, 0));
            sqlite3_finalize(query);
            return found;
        };
        // Empties the marks left by the first walk, so that those read after the language command
        // were made after this point.
        ASSERT_EQ(
            sqlite3_exec(CDBHelper::GetDB(false)->GetConnection(), "DELETE FROM UpdateIDs", nullptr, nullptr, nullptr),
            SQLITE_OK);
        CMainFrame::Of(app)->OnLanguage(CMainFrame::kFirstLanguageCommand);
        const std::set<long long> marked =
            ids(CDBHelper::GetDB(false)->GetConnection(), "SELECT FolderID FROM UpdateIDs");
        // Default folders have a number as their path. SQLite casts a text that does not begin
        // with digits to 0, so "7" gives 7 and is taken, while "/srv/x" gives 0 and falls outside
        // 1 to 23.
        const std::set<long long> defaults =
            ids(db, "SELECT ID FROM Folders WHERE CAST(Path AS INTEGER) BETWEEN 1 AND 23");
        // Without this an empty result would let the loop below pass without checking anything.
        EXPECT_GT(defaults.size(), 1u);
        for (const long long id : defaults) EXPECT_TRUE(marked.count(id)) << "default folder " << id;
        EXPECT_EQ(CountRows("SELECT COUNT(*) FROM Folders WHERE CAST(Path AS INTEGER)=1 AND Title='My Home Media'"), 1);

        // Tools > Media Library on the real threads: a new picture comes in with Update All
        // Disk Folders; the first, gone from the disk, goes with Remove Orphan Files.
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(pictures.File("two.png"))));
        // Update All takes the folders that update on a schedule: this one hourly from now on.
        ASSERT_EQ(sqlite3_exec(CDB::GetDB(false)->GetConnection(),
                               "UPDATE Folders SET UpdateType=1, UpdateFrequency=60, UpdateLast=46000 WHERE Type=32",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        CMainFrame::Of(app)->Router().Run(CommandId::kUpdateAllDiskFolders);
        const std::string second = "SELECT COUNT(*) FROM Files WHERE Path='" + pictures.File("two.png") + "'";
        EXPECT_TRUE(ProcessEventsUntil([&] { return CountRows(second.c_str()) == 1; }, 60000));
        // Done only after the second picture has come in, so that each command's effect is waited
        // for by itself.
        std::filesystem::remove(pictures.File("dot.png"));
        CMainFrame::Of(app)->Router().Run(CommandId::kRemoveOrphans);
        EXPECT_TRUE(ProcessEventsUntil([&] { return CountRows(picture.c_str()) == 0; }, 60000));
        // The row of the file still on the disk must survive, which shows that the command took
        // only the missing one.
        EXPECT_EQ(CountRows(second.c_str()), 1);

        app.StopAll();
        // The exit order: UPnP first, the library threads in their own order, the device profiles last.
        const std::vector<std::string> stopped = journal.Lines("stop ");
        // The threads do not simply stop in reverse. The transcoders thread starts before the
        // folder update thread and also stops before it; the mutex watching thread starts first,
        // yet stops before the file queue and criteria queue threads.
        const std::vector<std::string> expected = {"UPnP engine",
                                                   "online queue thread",
                                                   "renderer listener",
                                                   "transcoding folder size thread",
                                                   "streaming status thread",
                                                   "transcoders thread",
                                                   "folder update thread",
                                                   "process folders thread",
                                                   "mutex watching thread",
                                                   "file queue thread",
                                                   "processing states",
                                                   "criteria queue thread",
                                                   "device profiles"};
        EXPECT_EQ(stopped, expected);
        EXPECT_EQ(app.GetThreadWatchMutex(), nullptr);
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(log.Count(400, "======================== End ========================="), 1);
    }
    // The delay is a static value shared by the whole process, so later cases would otherwise
    // inherit the short one.
    CThreadWatchFolders::s_FirstLivePassMs = firstPass;
    m_Welcomes->enabled = true;
    CTesmarinMediaApp again(CMainFrame::Factory());
    ASSERT_TRUE(again.InitInstance());
    EXPECT_FALSE(again.IsFirstRun());
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM RemotePlayerFiles WHERE FileStatus=2"), 0);
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM RemotePlayerFiles WHERE FileStatus=0"), 1);
    // A welcome could still open from the event loop after the start has returned. This gives it
    // time to do so, and to be counted as declined, before the count is read.
    tsm::test::ProcessEventsFor(200);
    EXPECT_EQ(m_Welcomes->declined, 0);
    again.StopAll();
    again.ExitInstance();
}

TEST_F(StartUp, LoggingOffLeavesTheLogsFolderEmptyAndLogSettingOneWritesTheFile) {
    const std::string logs = CDBConfig::GetLogsPath();
    // The order matters: both runs share one logs folder, and the file written with setting 1
    // would make the check for setting 0 fail if it came first.
    for (int logSetting : {0, 1}) {
        // Written before the application is built, because the setting has to be there when the
        // start reads it.
        tsm::desktop::profile::WriteInt("Settings", "logSetting", logSetting);
        CTesmarinMediaApp app(CMainFrame::Factory());
        ASSERT_TRUE(app.InitInstance());
        app.StopAll();
        app.ExitInstance();
        ASSERT_TRUE(std::filesystem::is_directory(logs));
        // Off by the configuration's default: no file. Forced on: the run's log with its End banner.
        EXPECT_EQ(std::filesystem::is_empty(logs), logSetting == 0) << logSetting;
    }
    tsm::desktop::profile::WriteInt("Settings", "logSetting", 0);
}

TEST_F(StartUp, MissingDeviceDefinitionsEndTheStartBeforeAnyThread) {
    tsm::test::PieceJournal journal;
    CTesmarinMediaApp app(CMainFrame::Factory(),
                          {.deviceDefinitionPath = "/nonexistent/TesmarinDevices.tsmx", .observer = &journal});
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(m_Dialogs->errors, std::vector<std::string>{"Failed to load device definitions!"});
    // Not even the device profiles, the first piece of a normal start, may be recorded as started.
    EXPECT_TRUE(journal.Lines("start ").empty());
    EXPECT_EQ(CMainFrame::Of(app), nullptr);
    app.ExitInstance();
}

TEST_F(StartUp, AThreadThatFailsToStartStopsThoseBeforeIt) {
    tsm::log::Capture log;
    tsm::test::PieceJournal journal;
    // Stands between the application and each piece: the named piece reports -1 without being run,
    // and the others are really started.
    const auto failFolders = [](const std::string& piece, const std::function<int()>& start) {
        return piece == "process folders thread" ? -1 : start();
    };
    CTesmarinMediaApp app(CMainFrame::Factory(),
                          {.configureLogging = false, .startPiece = failFolders, .observer = &journal});
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(log.Count(600, "Failed to start process folders thread!"), 1);
    const std::vector<std::string> started = journal.Lines("start ");
    // This thread is next in order after the failing one, so its absence shows that the start went
    // no further.
    EXPECT_EQ(std::count(started.begin(), started.end(), "folder update thread"), 0);
    EXPECT_EQ(journal.Lines("failed "), std::vector<std::string>{"process folders thread"});
    const std::vector<std::string> stopped = journal.Lines("stop ");
    // Nothing here calls StopAll, so the failed start must itself have stopped the four threads
    // that were running, each exactly once.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::count(stopped.begin(), stopped.end(), kThreadsInStartOrder[i]), 1) << kThreadsInStartOrder[i];
    EXPECT_EQ(app.GetThreadWatchMutex(), nullptr);
    EXPECT_EQ(app.GetDevices(), nullptr);
    app.ExitInstance();
}

// "minimizeToSystemTray" sends the window shown at the start to the notification area
// (a tray the test's display lacks is answered for); a saved placement shows it as it was.
TEST_F(StartUp, MinimizeToTrayStartsInTheTrayUnlessAPlacementWasSaved) {
    // A static function pointer that outlives this case, so the real one is kept and put back at
    // the end.
    bool (*const realTray)() = CTrayIcon::s_SystemTrayAvailable;
    CTrayIcon::s_SystemTrayAvailable = [] { return true; };
    QWidget placed;
    placed.setGeometry(60, 70, 900, 600);
    placed.show();
    // Taken from a real window, so the stored bytes have the form the program itself packs and
    // reads.
    const QByteArray placement = WindowPlacement::Of(placed).Pack();
    placed.hide();
    tsm::desktop::profile::WriteInt("Settings", "minimizeToSystemTray", 1);
    // Without a saved placement the frame goes to the tray whether or not it starts minimized. The
    // third case has the same settings as the first plus a placement, and stays visible.
    const struct Case {
        bool startMinimized;
        bool saved;
        bool hidden;
    } cases[] = {{false, false, true}, {true, false, true}, {false, true, false}};
    for (const Case& c : cases) {
        tsm::desktop::profile::WriteInt("Settings", "startMinimized", c.startMinimized);
        // A run stores its placement when it exits. The empty value removes the one left by the
        // run before, without which the second case would count as saved.
        tsm::desktop::profile::WriteBinary("Settings", "mainFrame", c.saved ? placement : QByteArray());
        CTesmarinMediaApp app(CMainFrame::Factory());
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(ProcessEventsUntil([&] { return CMainFrame::Of(app)->isHidden() == c.hidden; }, 60000))
            << c.startMinimized << c.saved;
        app.StopAll();
        app.ExitInstance();
    }
    tsm::desktop::profile::WriteInt("Settings", "startMinimized", 0);
    tsm::desktop::profile::WriteInt("Settings", "minimizeToSystemTray", 0);
    CTrayIcon::s_SystemTrayAvailable = realTray;
}

TEST_F(StartUp, StartMinimizedShowsNoSplashAndAMinimizedFrame) {
    tsm::desktop::profile::WriteInt("Settings", "startMinimized", 1);
    CTesmarinMediaApp app(CMainFrame::Factory());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.GetSplashFactory()->IsShown());
    EXPECT_EQ(app.GetSplashFactory()->GetSplashWnd(), nullptr);
    EXPECT_TRUE(CMainFrame::Of(app)->isMinimized());
    app.StopAll();
    app.ExitInstance();
    tsm::desktop::profile::WriteInt("Settings", "startMinimized", 0);
}

TEST_F(StartUp, TheMainFramesPlacementComesBackMaximisedAndIsWrittenAtExit) {
    // The two parts of a placement are told apart here: the start must obey the maximised state,
    // and the exit must store the new normal rectangle (60, 70, 640, 480) in place of this one.
    WindowPlacement maximised;
    maximised.showCommand = WindowPlacement::kShowMaximized;
    maximised.normal = QRect(30, 40, 800, 500);
    tsm::desktop::profile::WriteBinary("Settings", "mainFrame", maximised.Pack());
    CTesmarinMediaApp app(CMainFrame::Factory());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(CMainFrame::Of(app)->isMaximized());
    CMainFrame::Of(app)->showNormal();
    CMainFrame::Of(app)->setGeometry(60, 70, 640, 480);
    app.StopAll();
    app.ExitInstance();
    WindowPlacement stored;
    ASSERT_TRUE(WindowPlacement::Unpack(tsm::desktop::profile::GetBinary("Settings", "mainFrame"), stored));
    EXPECT_EQ(stored.showCommand, WindowPlacement::kShowNormal);
    EXPECT_EQ(stored.normal, QRect(60, 70, 640, 480));
}

TEST_F(StartUp, ASecondInstanceActivatesTheFirstAndEndsWithZero) {
    CTesmarinMediaApp app(CMainFrame::Factory());
    ASSERT_TRUE(app.InitInstance());
    // Minimized on purpose, so that being brought forward by the second process leaves a visible
    // change.
    CMainFrame::Of(app)->showMinimized();
    const tsm::test::ProcessResult second = tsm::test::RunProcess({TSM_DESKTOP_PROGRAM}, 20000);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    // Brought to the front: no longer minimized.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !CMainFrame::Of(app)->isMinimized(); }, 60000));
    app.StopAll();
    app.ExitInstance();
}

}  // namespace
