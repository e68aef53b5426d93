// The renderer commands of the real program on gmediarender, with our server
// program on the same data folder: the renderer that runs before the program
// starts is in the Remote Player pane without Refresh; the toolbar's Play To
// Device lists it and plays the selected file there; a minute of playback logs a
// few lines, not one per poll; Add To Playlist on the idle renderer starts the
// file it added; a renderer restarted under the running program is listed again.
// Under Xvfb the pane is saved while it plays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "DesktopTestSupport.h"
#include "RemotePlaybackRows.h"
#include "WelcomeDecliner.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRemotePlayerFile.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Remote/LoopPlaybackSetting.h"
#include "desktop/Status/StatusModel.h"
#include "desktop/Status/StatusView.h"
#include "platform/runtime/Log.h"
#include "server/ServerTestSupport.h"
#include "support/GeneratedMedia.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

constexpr const char* kRendererCommandsUuid = "7c0ffee0-0000-4000-8000-0000000000e9";
constexpr const char* kRendererCommandsGmediarender = "/usr/bin/gmediarender";
constexpr const char* kRendererCommandsChild = "TSM_RENDERER_SHOT";
constexpr unsigned kPlayToDevice = CommandId::kPlayToDropDown, kAddToPlaylist = CommandId::kAddToDeviceQueue,
                   kStopAll = CommandId::kStopAllPlayback, kClearPlaylist = CommandId::kClearPlaylist,
                   kRemotePlayerPane = CommandId::kShowRemotePlayer;

long long Number(const std::string& sql) {
    tsm::db::Statement statement(CDB::GetDB(false)->GetConnection(), sql.c_str());
    return statement.StepRow() ? statement.Int64(0) : -1;
}

std::vector<std::string> RendererCommand(const PeerNamespace& peer) {
    return peer.Exec({kRendererCommandsGmediarender, "-I", peer.PeerInterface(), "-u", kRendererCommandsUuid, "-f",
                      "Kitchen", "--gstout-audiopipe=fakesink sync=true", "--gstout-videosink=fakesink"});
}

// The whole run; `shot` is where the pane is saved while it plays ("" for none).
void RunScenario(const std::string& shot) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    DataDirScope data;
    TempDir media;
    ::unsetenv("NOTIFY_SOCKET");
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    const std::string music = media.Path() + "Music";
    std::filesystem::create_directories(music);
    // A minute and more of tone, and a short one.
    ASSERT_TRUE(MakeToneClip(music + "/a long.mp3", 440, 75));
    ASSERT_TRUE(MakeToneClip(music + "/b short.mp3", 660, 20));
    const ProcessResult added = RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music}, 60000);
    ASSERT_EQ(added.exitCode, 0) << added.output;

    // Its whole log on its output: the test reads what the renderer fetched.
    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();
    // The renderer runs before the program starts.
    auto renderer = std::make_unique<PeerProcess>(RendererCommand(peer));
    ASSERT_TRUE(renderer->Started());

    EnsureApplication();
    QSettings("Quendral", "Tesmarin Media").clear();
    auto& dialogs = ScriptedDialogService::Install();
    (void)dialogs;
    WelcomeDecliner welcome;
    tsm::log::Capture log;
    CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = CMainFrame::Of(app);
    frame->show();
    frame->resize(1280, 800);
    frame->Router().Run(kRemotePlayerPane);
    CLoopPlaybackSetting::Set(false);

    const auto files = LibraryFileIds;
    ASSERT_TRUE(ProcessEventsUntil([&] { return files().size() == 2; }, 60000)) << server.Output();
    const std::vector<long long> clips = files();

    // Listed without Refresh, however the discovery and the pane's fill interleaved.
    CTesmarinMediaPlayerDevicesView* pane = frame->PlayerFrame()->Devices();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return pane->FindDeviceRecord(kRendererCommandsUuid) >= 0; }, 60000))
        << renderer->Output();
    long long device = 0;
    {
        std::unique_ptr<CDBDevice> row;
        ASSERT_TRUE(CDBConfig::GetDB(false, false)->GetDeviceByUUID(kRendererCommandsUuid, row) && row);
        device = row->ID;
    }
    pane->Table()->selectRow(pane->FindDeviceRecord(kRendererCommandsUuid));

    // The list shows the clips' folder; the long clip is selected.
    const long long folder = Number(
        "SELECT f.FolderID FROM FilesToFolders f JOIN Folders d ON d.ID=f.FolderID WHERE d.Type=32 AND f.FileID=" +
        std::to_string(clips[0]));
    ASSERT_GT(folder, 0);
    frame->TreeView()->SelectFolder(folder);
    CTesmarinMediaView* list = frame->MediaView();
    ASSERT_TRUE(ProcessEventsUntil([&] { return list->Model()->FindFileRow(clips[0]) >= 0; }, 60000));
    list->setFocus();
    list->selectRow(list->Model()->FindFileRow(clips[0]));

    // The toolbar's Play To Device lists the renderer of the pane (its name isolated, then its address) and plays
    // there.
    QMenu* playTo = frame->Action(kPlayToDevice)->menu();
    ASSERT_NE(playTo, nullptr);
    QAction* entry = nullptr;
    const QString listed = QString::fromUtf8("\u2068Kitchen\u2069 (");
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            emit playTo->aboutToShow();
            for (QAction* action : playTo->actions())
                if (action->isVisible() && action->isEnabled() && action->text().startsWith(listed)) entry = action;
            return entry != nullptr;
        },
        20000))
        << playTo->actions().size();
    log.Clear();
    const auto started = std::chrono::steady_clock::now();
    entry->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return QueueEntryStatus(clips[0], device) == 2; }, 60000))
        << renderer->Output();
    // While the renderer fetches the file, and for the device's status seconds after, the status pane shows it.
    const CStatusView* status = frame->findChild<CStatusView*>();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return status->Model().Markup(CStatusModel::kStreaming, 1).find("a long") != std::string::npos; }, 5000))
        << status->Model().Markup(CStatusModel::kStreaming, 1);
    // A single file played leaves the renderer's thread idle: the renderer's own events tell
    // the pane that it plays (its sink keeps time, so it stays PLAYING for the clip's length).
    QAction* playButton = pane->ToolBar()->actions()[0];
    QAction* pauseButton = pane->ToolBar()->actions()[1];
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return playButton->data().toUInt() == CommandId::kStopPlayback && pauseButton->isEnabled(); }, 60000))
        << "the pane's toolbar shows " << playButton->text().toStdString();
    if (!shot.empty()) {
        ProcessEventsFor(300);
        QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(shot));
    }
    // A minute of playback: a few lines for its changes, none per poll.
    ProcessEventsUntil(
        [] { return false; },
        static_cast<int>(
            60000 -
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
    EXPECT_EQ(QueueEntryStatus(clips[0], device), 2) << "still playing";
    // The thread polls with a millisecond's pause: a line per poll would write many
    // thousands in the minute, while a loaded machine adds only a few lines of its own.
    const size_t lines = log.Records().size();
    EXPECT_LT(lines, 1000u);
    EXPECT_EQ(log.Count(400, "CS: "), 1) << "one state for the whole minute";
    const std::string fetched = "GET /0I0I30I" + std::to_string(clips[0]) + "I10D" + std::to_string(device);
    EXPECT_NE(server.Output().find(fetched), std::string::npos);

    // Stop everything; Add To Playlist on the idle renderer starts the file it added.
    frame->Router().Run(kStopAll);
    frame->Router().Run(kClearPlaylist);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !app.GetThreadRemotePlayer(device)->IsActive(); }, 60000));
    list->setFocus();
    list->selectRow(list->Model()->FindFileRow(clips[1]));
    ASSERT_TRUE(frame->Router().Run(kAddToPlaylist));
    EXPECT_TRUE(ProcessEventsUntil([&] { return QueueEntryStatus(clips[1], device) == 2; }, 60000))
        << renderer->Output();
    frame->Router().Run(kStopAll);

    // The renderer restarts under the running program: listed again without Refresh.
    renderer.reset();
    renderer = std::make_unique<PeerProcess>(RendererCommand(peer));
    ASSERT_TRUE(renderer->Started());
    EXPECT_TRUE(ProcessEventsUntil([&] { return pane->FindDeviceRecord(kRendererCommandsUuid) >= 0; }, 60000));

    app.StopAll();
    app.ExitInstance();
    CLoopPlaybackSetting::Set(true);
    renderer.reset();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60000), 0);
    CDialogService::Install(nullptr);
}

TEST(RendererCommandsEndToEnd, ListedPlayedFromTheToolbarQueuedAndListedAgain) {
    if (::access(kRendererCommandsGmediarender, X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    RunWithScreenshot(kRendererCommandsChild, RunScenario, "desktop-remote-player-playing.png",
                      "RendererCommandsEndToEnd.*", 270, 270000);
}

}  // namespace
}  // namespace tsm::test
