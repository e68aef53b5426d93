// The renderer commands of the real program on gmediarender, with our server
// program on the same data folder: the renderer that runs before the program
// starts is in the Remote Player pane without Refresh; the toolbar's Play To
// Device lists it and plays the selected file there; a minute of playback logs a
// few lines, not one per poll; Add To Playlist on the idle renderer starts the
// file it added; a renderer restarted under the running program is listed again.
// Under Xvfb the pane is saved while it plays. Add To Playlist while a file sent by
// Play To Device plays lets that file play to its end.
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
#include "desktop/Remote/TSMMediaController.h"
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

// What a run stands on: a data folder and a media folder of its own, and the peer
// network the renderer runs in.
struct RendererRun {
    DataDirScope data;
    TempDir media;
    PeerNamespace peer;
};

struct Song {
    const char* name;
    int hertz, seconds;
};

// Tones made in `folder` and added to the library with the helper tool, as the README adds music.
ProcessResult AddSongs(const std::string& folder, std::initializer_list<Song> songs) {
    std::filesystem::create_directories(folder);
    for (const Song& song : songs)
        if (!MakeToneClip(folder + "/" + song.name + ".mp3", song.hertz, song.seconds)) return {};
    return RunProcess({TSM_ADD_FOLDER_TOOL, "--music", folder}, 60000);
}

// The program's window shown with the Remote Player pane, queues played once through; null when it did not start.
CMainFrame* StartWithRemotePlayer(CTesmarinMediaApp& app) {
    if (!app.InitInstance()) return nullptr;
    CMainFrame* frame = CMainFrame::Of(app);
    frame->show();
    frame->resize(1280, 800);
    frame->Router().Run(kRemotePlayerPane);
    CLoopPlaybackSetting::Set(false);
    return frame;
}

// The renderer once the pane lists it, selected there: its device id, 0 when it is not listed.
long long SelectListedRenderer(CTesmarinMediaPlayerDevicesView* pane) {
    if (!ProcessEventsUntil([&] { return pane->FindDeviceRecord(kRendererCommandsUuid) >= 0; }, 60000)) return 0;
    std::unique_ptr<CDBDevice> row;
    if (!CDBConfig::GetDB(false, false)->GetDeviceByUUID(kRendererCommandsUuid, row) || !row) return 0;
    pane->Table()->selectRow(pane->FindDeviceRecord(kRendererCommandsUuid));
    return row->ID;
}

// Play To Device looks for our server among the media servers the program has found: true once it has one.
bool ServerFound(const CTesmarinMediaApp& app) {
    return ProcessEventsUntil(
        [&] {
            CTSMMediaController* controller = app.GetMediaController();
            return controller && !controller->GetMediaServers().empty();
        },
        60000);
}

// The list shows the disk folder of the file, with the file selected; false when it does not.
bool SelectInItsFolder(CMainFrame* frame, long long file) {
    const long long folder = Number(
        "SELECT f.FolderID FROM FilesToFolders f JOIN Folders d ON d.ID=f.FolderID WHERE d.Type=32 AND f.FileID=" +
        std::to_string(file));
    if (folder <= 0) return false;
    frame->TreeView()->SelectFolder(folder);
    CTesmarinMediaView* list = frame->MediaView();
    if (!ProcessEventsUntil([&] { return list->Model()->FindFileRow(file) >= 0; }, 60000)) return false;
    list->setFocus();
    list->selectRow(list->Model()->FindFileRow(file));
    return true;
}

// The renderer's entry of the toolbar's Play To Device (its name isolated, then its address); null when none came.
QAction* PlayToEntry(CMainFrame* frame) {
    QMenu* playTo = frame->Action(kPlayToDevice)->menu();
    if (!playTo) return nullptr;
    QAction* entry = nullptr;
    const QString listed = QString::fromUtf8("\u2068Kitchen\u2069 (");
    ProcessEventsUntil(
        [&] {
            emit playTo->aboutToShow();
            for (QAction* action : playTo->actions())
                if (action->isVisible() && action->isEnabled() && action->text().startsWith(listed)) entry = action;
            return entry != nullptr;
        },
        20000);
    return entry;
}

// The whole run; `shot` is where the pane is saved while it plays ("" for none).
void RunScenario(const std::string& shot) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    RendererRun run;
    ASSERT_TRUE(run.peer.Ok());
    // A minute and more of tone, and a short one.
    const ProcessResult added = AddSongs(run.media.Path() + "Music", {{"a long", 440, 75}, {"b short", 660, 20}});
    ASSERT_EQ(added.exitCode, 0) << added.output;

    // Its whole log on its output: the test reads what the renderer fetched.
    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();
    // The renderer runs before the program starts.
    auto renderer = std::make_unique<PeerProcess>(RendererCommand(run.peer));
    ASSERT_TRUE(renderer->Started());

    EnsureApplication();
    QSettings("Quendral", "Tesmarin Media").clear();
    auto& dialogs = ScriptedDialogService::Install();
    (void)dialogs;
    WelcomeDecliner welcome;
    tsm::log::Capture log;
    CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false});
    CMainFrame* frame = StartWithRemotePlayer(app);
    ASSERT_NE(frame, nullptr);

    const auto files = LibraryFileIds;
    ASSERT_TRUE(ProcessEventsUntil([&] { return files().size() == 2; }, 60000)) << server.Output();
    const std::vector<long long> clips = files();

    // Listed without Refresh, however the discovery and the pane's fill interleaved.
    CTesmarinMediaPlayerDevicesView* pane = frame->PlayerFrame()->Devices();
    ASSERT_NE(pane, nullptr);
    const long long device = SelectListedRenderer(pane);
    ASSERT_GT(device, 0) << renderer->Output();
    ASSERT_TRUE(ServerFound(app)) << server.Output();

    // The list shows the clips' folder; the long clip is selected.
    ASSERT_TRUE(SelectInItsFolder(frame, clips[0]));
    CTesmarinMediaView* list = frame->MediaView();

    // The toolbar's Play To Device lists the renderer of the pane and plays there.
    QAction* entry = PlayToEntry(frame);
    ASSERT_NE(entry, nullptr);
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
    renderer = std::make_unique<PeerProcess>(RendererCommand(run.peer));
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
                      "RendererCommandsEndToEnd.ListedPlayedFromTheToolbarQueuedAndListedAgain", 270, 270000);
}

// What the renderer's thread said, and the dialogs shown: why a file did not play.
std::string PlayerLines(const tsm::log::Capture& log, const std::vector<std::string>& dialogs) {
    std::string lines;
    for (const tsm::log::Record& record : log.Records())
        if (std::string(record.function).find("RemotePlayer") != std::string::npos) lines += record.message + "\n";
    for (const std::string& dialog : dialogs) lines += "dialog: " + dialog + "\n";
    return lines;
}

long long SecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

// Add To Playlist on a renderer that plays a file sent by Play To Device: the song
// plays to its end, nobody stops it, and the added songs follow in the order added.
TEST(RendererCommandsEndToEnd, AddedSongsFollowTheSongPlayingToItsEnd) {
    if (::access(kRendererCommandsGmediarender, X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    RendererRun run;
    ASSERT_TRUE(run.peer.Ok());
    const ProcessResult added =
        AddSongs(run.media.Path() + "Music", {{"a playing", 440, 20}, {"b added", 550, 6}, {"c added", 660, 6}});
    ASSERT_EQ(added.exitCode, 0) << added.output;

    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();
    PeerProcess renderer(RendererCommand(run.peer));
    ASSERT_TRUE(renderer.Started());

    EnsureApplication();
    QSettings("Quendral", "Tesmarin Media").clear();
    auto& dialogs = ScriptedDialogService::Install();
    WelcomeDecliner welcome;
    tsm::log::Capture log;
    CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false});
    CMainFrame* frame = StartWithRemotePlayer(app);
    ASSERT_NE(frame, nullptr);

    ASSERT_TRUE(ProcessEventsUntil([] { return LibraryFileIds().size() == 3; }, 60000)) << server.Output();
    const std::vector<long long> songs = LibraryFileIds();
    const long long device = SelectListedRenderer(frame->PlayerFrame()->Devices());
    ASSERT_GT(device, 0) << renderer.Output();
    ASSERT_TRUE(ServerFound(app)) << server.Output();
    ASSERT_TRUE(SelectInItsFolder(frame, songs[0]));
    CTesmarinMediaView* list = frame->MediaView();

    // Play To Device with the 20-second song.
    QAction* entry = PlayToEntry(frame);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(ProcessEventsUntil([&] { return QueueEntryStatus(songs[0], device) == 2; }, 60000))
        << PlayerLines(log, dialogs.asked);
    const Clock::time_point firstStarted = Clock::now();
    // From here on, any Stop would be ours cutting the song short.
    log.Clear();

    // Five seconds into it, the two other songs are added to the renderer's queue.
    ProcessEventsFor(5000);
    ASSERT_EQ(QueueEntryStatus(songs[0], device), 2) << "the song plays for its length";
    list->clearSelection();
    for (long long song : {songs[1], songs[2]})
        list->selectionModel()->select(list->Model()->index(list->Model()->FindFileRow(song), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(frame->Router().Run(CommandId::kAddToDeviceQueue));

    // The second starts once the first has ended, the third after the second.
    Clock::time_point secondStarted{}, thirdStarted{};
    bool firstPlayedWhileSecond = false;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            if (secondStarted == Clock::time_point{} && QueueEntryStatus(songs[1], device) == 2) {
                secondStarted = Clock::now();
                firstPlayedWhileSecond = QueueEntryStatus(songs[0], device) == 2;
            }
            if (thirdStarted == Clock::time_point{} && QueueEntryStatus(songs[2], device) == 2)
                thirdStarted = Clock::now();
            return secondStarted != Clock::time_point{} && thirdStarted != Clock::time_point{};
        },
        90000))
        << PlayerLines(log, dialogs.asked);
    EXPECT_FALSE(firstPlayedWhileSecond) << "one entry plays at a time";
    EXPECT_EQ(log.Count(400, "Stopped device"), 0) << "the renderer was stopped by us";
    // Seen a moment after it happened: the first song's twenty seconds, less the moment.
    EXPECT_GE(SecondsBetween(firstStarted, secondStarted), 15) << "the first song was cut short";
    EXPECT_GT(thirdStarted, secondStarted) << "in the order added";
    const std::string output = server.Output();
    const size_t first = output.find("GET /0I0I30I" + std::to_string(songs[0]) + "I10D");
    const size_t second = output.find("GET /0I0I30I" + std::to_string(songs[1]) + "I10D");
    const size_t third = output.find("GET /0I0I30I" + std::to_string(songs[2]) + "I10D");
    ASSERT_NE(third, std::string::npos) << output;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);

    app.StopAll();
    app.ExitInstance();
    CLoopPlaybackSetting::Set(true);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60000), 0);
    CDialogService::Install(nullptr);
}

}  // namespace
}  // namespace tsm::test
