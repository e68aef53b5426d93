// A server run from a console on the desktop's data folder, as the README starts
// it, seen and commanded by the real main window: the server commands and the
// status pane name it as running, Stop stops it, and Start runs it again in the
// background; the state is read once a second without a log line. A move of the
// transcoding folder from Tools > Options stops it the same way. Everything runs
// inside the test's private network; no service manager takes part.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>

#include "DesktopTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/ServerRunState.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Options/FileLocationsPresenter.h"
#include "desktop/Options/OptionsPage.h"
#include "desktop/Options/OptionsPageMask.h"
#include "desktop/Options/PSOptions.h"
#include "desktop/Options/ServerVerbLauncher.h"
#include "desktop/Status/StatusMarkup.h"
#include "desktop/Status/StatusSnapshot.h"
#include "desktop/Status/StatusSources.h"
#include "platform/os/ServerInstance.h"
#include "platform/runtime/Log.h"
#include "server/ServerTestSupport.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

constexpr unsigned kStart = CommandId::kStartServer, kStop = CommandId::kStopServer;

// The server a Start ran in the background is no child of the test: it is ended
// by the id in its lock whatever the test's outcome.
struct BackgroundServerGuard {
    std::string dataFolder;
    ~BackgroundServerGuard() {
        pid_t holder = 0;
        if (tsm::os::ServerInstance::IsRunning(dataFolder, &holder) && holder > 0) ::kill(holder, SIGKILL);
    }
};

std::string StatusLine() {
    return CStatusMarkup::System(StatusSnapshot{}, StatusSources::FromApplication().serviceStatus(), false, false);
}

TEST(ConsoleRunServer, TheMainWindowShowsItRunningStopsItAndStartsItAgain) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    DataDirScope data;
    EnsureApplication();
    const std::string folder = CDBConfig::GetDBPath();
    BackgroundServerGuard guard{folder};
    // The window's verbs go to the server program of the application's folder.
    CTesmarinMediaApp app(CMainFrame::Factory(), {.programFolder = TSM_SERVER_PROGRAM_FOLDER});
    tsm::log::Capture log;
    CMainFrame frame;
    auto enabled = [&](unsigned id) { return frame.Router().Update(id).enabled; };

    // Nothing runs on the data folder: stopped, never "pending".
    ASSERT_TRUE(ProcessEventsUntil([&] { return enabled(kStart); }, 60000));
    EXPECT_FALSE(enabled(kStop));
    EXPECT_NE(StatusLine().find("Stopped"), std::string::npos) << StatusLine();

    ServerProcess server({"foreground"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return enabled(kStop); }, 60000)) << server.Output();
    EXPECT_FALSE(enabled(kStart));
    EXPECT_NE(StatusLine().find("Running"), std::string::npos) << StatusLine();
    pid_t holder = 0;
    ASSERT_TRUE(tsm::os::ServerInstance::IsRunning(folder, &holder));
    EXPECT_EQ(holder, server.Pid());
    // A second server on the same library refuses to run.
    std::string second;
    EXPECT_EQ(RunServerProgram({"foreground"}, &second, 30000), 8) << second;
    EXPECT_NE(second.find("already runs on the data folder"), std::string::npos) << second;

    // Stop: the console run gets its stop signal and ends cleanly.
    ASSERT_TRUE(frame.Router().Run(kStop));
    EXPECT_EQ(server.Wait(60000), 0) << server.Output();
    ASSERT_TRUE(ProcessEventsUntil([&] { return enabled(kStart); }, 60000));
    EXPECT_NE(StatusLine().find("Stopped"), std::string::npos) << StatusLine();

    // Start: without a service the server runs in the background on the same folder.
    ASSERT_TRUE(frame.Router().Run(kStart));
    ASSERT_TRUE(ProcessEventsUntil([&] { return enabled(kStop); }, 60000));
    EXPECT_NE(StatusLine().find("Running"), std::string::npos) << StatusLine();
    ASSERT_TRUE(frame.Router().Run(kStop));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !tsm::os::ServerInstance::IsRunning(folder); }, 60000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return enabled(kStart); }, 60000));

    // Asked every second all along, and never a line about a service manager.
    for (const auto& record : log.Records()) {
        EXPECT_EQ(record.message.find("OpenSCManager"), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("Service manager"), std::string::npos) << record.message;
    }
}

// File Locations' move of the transcoding folder while a console run serves the
// data folder: the page stops it as Stop does and goes on once its lock is gone,
// rather than waiting minutes for a service that is not installed.
TEST(ConsoleRunServer, ATranscodingFolderMoveStopsItAndMovesTheFolder) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    // Connections an earlier test of this process left open would read its data folder.
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
    DataDirScope data;
    EnsureApplication();
    auto& dialogs = ScriptedDialogService::Install();
    const std::string folder = CDBConfig::GetDBPath();
    BackgroundServerGuard guard{folder};
    // File Locations' stop goes to the server program of the application's folder.
    CTesmarinMediaApp app(CMainFrame::Factory(), {.programFolder = TSM_SERVER_PROGRAM_FOLDER});
    TempDir transcoding, transcoders, chosen;
    std::ofstream(transcoding.File("7-a.tsmv")) << "x";
    CDBConfig* config = CDBConfig::GetDB(false, false);
    config->SetPathToTranscoding(transcoding.Path());
    config->SetPathToTranscoders(transcoders.Path());

    ServerProcess server({"foreground"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return tsm::os::ServerInstance::IsRunning(folder); }, 60000))
        << server.Output();

    dialogs.answers = {CFileLocationsPresenter::kMoveNow};
    CPSOptions sheet(nullptr, tsm::options::kAllOptionsPages, 0, [](const std::string&) {});
    for (int page = 0; page < sheet.PageCount(); ++page)
        if (sheet.PageKind(page) == tsm::options::OptionsPage::FileLocations) sheet.SelectPage(page);
    auto* field = sheet.Page(sheet.CurrentPage())->findChild<QLineEdit*>("1001");
    ASSERT_NE(field, nullptr);
    field->setText(QString::fromStdString(chosen.Path()));
    // The stop and the move run under the progress the user may cancel.
    struct ProgressShown : QObject {
        int count = 0;
        QPointer<QProgressDialog> last;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && watched->objectName() == "WorkerProgress") {
                ++count;
                last = qobject_cast<QProgressDialog*>(watched);
            }
            return false;
        }
    } shown;
    qApp->installEventFilter(&shown);
    // A stop that waits for the wrong sign would hold its progress for minutes: the
    // test presses Cancel after a loaded machine's minute and a half.
    bool gaveUp = false;
    QElapsedTimer since;
    since.start();
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (!shown.last || !shown.last->isVisible() || gaveUp || since.elapsed() < 90000) return;
        gaveUp = true;
        shown.last->cancel();
    });
    watchdog.start(200);
    sheet.Buttons()->button(QDialogButtonBox::Ok)->click();
    watchdog.stop();
    qApp->removeEventFilter(&shown);

    EXPECT_FALSE(gaveUp) << "the stop still waited after " << since.elapsed() << " ms";
    EXPECT_EQ(shown.count, 2) << "the stop and the move each under a progress";
    EXPECT_EQ(server.Wait(60000), 0) << server.Output();
    const std::string moved = config->GetPathToTranscoding();
    EXPECT_NE(moved, transcoding.Path());
    EXPECT_TRUE(std::filesystem::exists(moved + "7-a.tsmv")) << moved;
    EXPECT_FALSE(std::filesystem::exists(transcoding.File("7-a.tsmv")));
    EXPECT_TRUE(sheet.m_bShutDown);
    CDialogService::Install(nullptr);
    // The stop read the queue on its own thread: that connection closes with the others.
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
}

}  // namespace
}  // namespace tsm::test
