// The remote-player pane over the library and configuration rows and scripted
// renderers: which renderers are listed and get a thread, what each command is
// enabled by, and what the play queue's commands write.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <optional>

#include "DesktopTestSupport.h"
#include "ModelTester.h"
#include "ScriptedPlayerHooks.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRemotePlayerFile.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/Profile.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Player/PostedRemotePlayerUi.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Remote/LoopPlaybackSetting.h"
#include "desktop/Remote/RemotePlayerMap.h"
#include "desktop/Report/PlayerRecord.h"
#include "support/LibraryFolder.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

// Widgets run over real database rows while the network side is scripted. Tests write rows first,
// then build the pane with Show() or a CMainFrame of their own. What the pane sends is read back
// from `link`, and what it stores is read back from `db` and `config`.
class PlayerPaneTest : public ::testing::Test {
protected:
    // The application comes first because widgets and dialogs need one, and the library folder is
    // set before the two databases are opened from it.
    void SetUp() override {
        EnsureApplication();
        // QSettings persists between runs, so column widths and the loop value left by an earlier
        // test would otherwise be read back here.
        QSettings("Quendral", "Tesmarin Media").clear();
        dialogs = &ScriptedDialogService::Install();
        tsm::test::UseLibraryFolder(m_Data.Path());
        config = CDBConfig::GetDB(false, true);
        db = CDB::GetDB(false);
        // A fatal failure here skips the test body, but TearDown still runs, with `frame` still
        // null.
        ASSERT_TRUE(config && db);
    }
    // The order matters. The frame goes first because its hooks were built from the link, the
    // player map, the ui and the clock. The threads are then asked to stop, the link is drained
    // and the threads are joined, all before the databases are released.
    void TearDown() override {
        frame.reset();
        players.RequestStopAll();
        link.Drain();
        players.JoinAll(60000);
        // The loop setting is static and outlives the fixture, so a test that ended with it off
        // would otherwise pass that on to the next one.
        CLoopPlaybackSetting::Set(true);
        CDB::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
    }
    // Returns the new row's ID, which the tests use as the device id. With an empty UUID the row
    // can be matched to a renderer by its address alone.
    long long Device(const std::string& uuid, const std::string& ip, const std::string& name = "Renderer") {
        CDBDevice row;
        row.DeviceUUID = uuid;
        row.IPAddress = ip;
        row.DeviceFriendlyName = name;
        return config->AddDevice(row);
    }
    // Adds a library row only; nothing is written to disk. The path is built from the title, so
    // files with different titles get different paths.
    long long File(const std::string& title) {
        CDBItemFile file;
        file.Type = 10;
        file.Title = file.SortTitle = file.FileName = title;
        file.Path = "/m/" + title + ".mp3";
        return db->AddFile(&file, 1);
    }
    // Appends to the stored queue of one device. Order numbers count per device: three calls for
    // one device give 1, 2, 3, and the first call for another gives 1 again. A pane already shown
    // does not learn of the write until PopulateView runs.
    void Queue(long long file, long long device) {
        db->AddRemotePlayerFile(file, device, db->GetNextRemotePlayerFileOrder(device));
    }
    // Call this after the device rows and stored column widths are in place, because the pane
    // reads them when it is built. Rows added later need a Refresh or PopulateView.
    void Show() {
        const auto hooks = ScriptedPlayerHooks(link, players, ui, clock);
        frame = std::make_unique<CTesmarinMediaPlayerFrame>(hooks);
        CheckModel(Devices().Model());
        CheckModel(Queue().Model());
        frame->resize(500, 400);
    }
    CTesmarinMediaPlayerDevicesView& Devices() { return *frame->Devices(); }
    CTesmarinMediaPlayerView& Queue() { return *frame->Queue(); }
    // IDs come in row order, so comparing the result checks the order of the list as well as its
    // content.
    std::vector<long long> ListedIDs() {
        std::vector<long long> ids;
        for (int row = 0; row < Devices().Model().rowCount(); ++row)
            ids.push_back(Devices().Model().Record(row)->Device()->ID);
        return ids;
    }
    using Rule = void (CTesmarinMediaPlayerDevicesView::*)(CmdUI&) const;
    // Runs one of the pane's state rules through a member pointer, on a fresh CmdUI so that
    // nothing carries over from an earlier question. `state`, when given, receives what the rule
    // left there, and may be empty.
    bool Enabled(Rule rule, std::optional<bool>* state = nullptr) {
        CmdUI ui;
        (Devices().*rule)(ui);
        if (state) *state = ui.state;
        return ui.enabled;
    }
    std::vector<long long> QueueFiles() {
        std::vector<long long> ids;
        for (int row = 0; row < Queue().GetRowCount(); ++row)
            ids.push_back(Queue().Model().Entry(row)->GetEntryFileID());
        return ids;
    }
    std::vector<int> SelectedQueueRows() {
        std::vector<int> rows;
        for (const QModelIndex& index : Queue().Table()->selectionModel()->selectedRows()) rows.push_back(index.row());
        // Sorted so that a comparison does not depend on the order in which the selection model
        // returns the rows.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Replaces the selection. The old one is cleared first because Select only adds, which is also
    // what allows rows with a gap, such as 0 and 2. The Rows flag extends each index to its full
    // row, as selectedRows() reports only rows selected in full.
    void SelectQueueRows(std::initializer_list<int> rows) {
        Queue().Table()->clearSelection();
        for (int row : rows)
            Queue().Table()->selectionModel()->select(Queue().Model().index(row, 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int StopsSent() {
        // Fetched once so that begin and end belong to the same list. The count covers the whole
        // test so far, not just the last command.
        const auto actions = link.Actions();
        return static_cast<int>(std::count(actions.begin(), actions.end(), "Stop"));
    }

    DataDirScope m_Data;
    // Points to the installed service, which the fixture does not own.
    ScriptedDialogService* dialogs = nullptr;
    CDBConfig* config = nullptr;
    CDB* db = nullptr;
    // Must stay above `link`, which is initialised from it; members are built in the order they
    // are declared.
    VirtualClock clock;
    ScriptedLink link{clock};
    RecordingUi ui;
    CRemotePlayerMap players;
    // Declared last, so it is destroyed before the members its hooks refer to, even without the
    // reset in TearDown.
    std::unique_ptr<CTesmarinMediaPlayerFrame> frame;
};

TEST_F(PlayerPaneTest, ListsMatchedRenderersWithOneThreadEachAndKeepsTheSelection) {
    // Two renderers share one address, so the row without a UUID has two candidates. It must take
    // one of them and start a single thread.
    link.AddRenderer("second-a", "192.168.0.3");
    link.AddRenderer("second-b", "192.168.0.3");
    const long long byUUID = Device(kRendererUUID, "192.168.0.9", "A&B <Hall>");
    const long long byAddress = Device("", "192.168.0.3");
    const long long absent = Device("not-on-the-network", "192.168.0.2");
    Show();
    EXPECT_EQ(ListedIDs(), (std::vector<long long>{byUUID, byAddress}));
    EXPECT_EQ(players.Size(), 2u) << "two renderers of one row start one thread";
    EXPECT_FALSE(players.Has(absent));
    // Read back from the database and not from the pane's model, to show that the UUID found on
    // the network was stored.
    std::unique_ptr<CDBDevice> row;
    ASSERT_TRUE(config->GetDevice(byAddress, row));
    EXPECT_EQ(row->DeviceUUID, "second-a") << "the first renderer at the row's address, written back";
    // The name holds an ampersand and angle brackets, which must come out escaped, or they would
    // be read as part of the markup.
    const std::string markup = CTesmarinMediaPlayerDevicesView::GetDeviceMarkup(*Devices().Model().Record(0)->Device());
    EXPECT_NE(markup.find("<Bold>\xE2\x81\xA8"
                          "A&amp;B &lt;Hall&gt;\xE2\x81\xA9</Bold>, IP: <Bold>192.168.0.9</Bold>"),
              std::string::npos)
        << markup;
    // A name as long as a device may give keeps the address in the pane: it is cut, and says so.
    CDBDevice wide;
    // This record is never stored: GetDeviceMarkup is static and works from the record it is
    // given.
    wide.DeviceFriendlyName = std::string(255, 'W');
    wide.IPAddress = "192.168.0.4";
    const std::string cut = CTesmarinMediaPlayerDevicesView::GetDeviceMarkup(wide);
    EXPECT_NE(cut.find(std::string(39, 'W') + "\xE2\x80\xA6\xE2\x81\xA9</Bold>, IP: <Bold>192.168.0.4</Bold>"),
              std::string::npos)
        << cut;

    // The selection follows the renderer across a refill, and refills the queue.
    const long long file = File("song");
    // Queued before the row is selected, so the selection itself has to bring the file into the
    // queue view.
    Queue(file, byAddress);
    Devices().Table()->selectRow(1);
    EXPECT_EQ(QueueFiles(), std::vector<long long>{file});
    // Kept to compare after the refill: the same pointer means the thread was not ended and
    // started anew.
    CThreadRemotePlayer* second = players.Get(byAddress);
    // Deleted behind the pane's back, so the list changes only at Refresh. The remaining renderer
    // moves from row 1 to row 0, which means the selection has to be restored by device ID and not
    // by row number.
    config->DeleteDevice(byUUID);
    Devices().Refresh();
    EXPECT_EQ(ListedIDs(), std::vector<long long>{byAddress});
    std::list<long long> selected;
    Devices().GetSelectedDeviceIDs(selected);
    EXPECT_EQ(selected, std::list<long long>{byAddress});
    EXPECT_EQ(players.Get(byAddress), second) << "a listed renderer keeps its thread";
}

// What each playback command is enabled by, and what the state entries show,
// for the selected renderer's transport state.
TEST_F(PlayerPaneTest, CommandsFollowTheSelectedRenderersState) {
    using V = CTesmarinMediaPlayerDevicesView;
    const long long id = Device(kRendererUUID, "192.168.0.2");
    Queue(File("song"), id);
    Show();
    EXPECT_FALSE(Enabled(&V::StartState)) << "no selection";
    Devices().Table()->selectRow(0);
    // One row per transport state. `next` is checked through CanSkip, and the last two columns are
    // the values the Play and Pause entries leave in CmdUI::state. For PAUSED_PLAYBACK these are
    // true and false: the first entry offers Play and the second Resume.
    const struct {
        const char* state;
        bool start, stop, pause, resume, next;
        bool playShows, pauseShows;  // true: Play, Pause
    } cases[] = {
        {"STOPPED", true, true, false, false, false, true, true},
        {"PLAYING", true, true, true, true, true, false, true},
        {"PAUSED_PLAYBACK", true, true, true, true, false, true, false},
        {"NO_MEDIA_PRESENT", true, true, false, true, false, true, true},
        {"TRANSITIONING", true, false, false, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // The rules are asked right after this, with no refresh between, so their answers have to
        // follow the renderer's present state.
        link.SetState(c.state);
        std::optional<bool> play, pause;
        EXPECT_EQ(Enabled(&V::StartState, &play), c.start);
        EXPECT_EQ(Enabled(&V::StopState), c.stop);
        EXPECT_EQ(Enabled(&V::PauseState, &pause), c.pause);
        EXPECT_EQ(Enabled(&V::ResumeState), c.resume);
        EXPECT_EQ(Devices().CanSkip(), c.next);
        // An empty optional equals neither true nor false, so this also fails if the rule sets no
        // state.
        EXPECT_EQ(play, c.playShows);
        EXPECT_EQ(pause, c.pauseShows);
    }
    std::optional<bool> mute;
    EXPECT_TRUE(Enabled(&V::MuteState, &mute));
    EXPECT_EQ(mute, true);
    link.hasMute = false;
    Enabled(&V::MuteState, &mute);  // the renderer has no Mute variable: asked once, then unavailable
    EXPECT_FALSE(Enabled(&V::MuteState));

    // Start Playback needs a queue; Stop does not.
    link.SetState("STOPPED");
    // File id 0 stands for the device's whole queue. The delete goes straight to the database, so
    // the view is refilled before the rules are asked again.
    db->DeleteRemotePlayerFiles(0, id);
    Queue().PopulateView();
    EXPECT_FALSE(Enabled(&V::StartState));
    EXPECT_TRUE(Enabled(&V::StopState));
}

TEST_F(PlayerPaneTest, LoopIsASettingAndStopAllStopsEveryListedRenderer) {
    link.AddRenderer("second", "192.168.0.3");
    Device(kRendererUUID, "192.168.0.2");
    Device("second", "192.168.0.3");
    Show();
    CmdUI loop;
    Devices().LoopState(loop);
    EXPECT_EQ(loop.checked, true);
    // The loop command is the last action on the queue's toolbar, while the toggle below goes
    // through the devices pane. Both change the same setting.
    Queue().ToolBar()->actions().last()->trigger();  // from the queue's toolbar
    EXPECT_FALSE(CLoopPlaybackSetting::IsOn());
    // The default of -1 tells a stored 0 from an entry that was never written.
    EXPECT_EQ(tsm::desktop::profile::GetInt("Settings", "loopRemotePlayerPlayback", -1), 0);
    Devices().ToggleLoop();
    EXPECT_TRUE(CLoopPlaybackSetting::IsOn());
    EXPECT_EQ(tsm::desktop::profile::GetInt("Settings", "loopRemotePlayerPlayback", -1), 1);

    ASSERT_TRUE(Devices().CanStopAll()) << "with nothing selected";
    // Each of the two listed renderers gets its own Stop, sent from its thread, so the count is
    // waited for and not read at once.
    Devices().StopAll();
    // Sent by the renderers' threads.
    EXPECT_TRUE(WaitUntil([&] { return StopsSent() == 2; }, 60000)) << StopsSent();
}

TEST_F(PlayerPaneTest, QueueCommandsWriteTheSelectedDevicesQueue) {
    const long long device = Device(kRendererUUID, "192.168.0.2");
    // This device is never selected. It holds file `a` as well, so that a removal reaching beyond
    // the selected queue would show.
    const long long other = Device("", "192.168.0.77");
    const long long a = File("a"), b = File("b"), c = File("c");
    for (long long file : {a, b, c}) Queue(file, device);
    Queue(a, other);
    Show();
    Devices().Table()->selectRow(0);
    ASSERT_EQ(QueueFiles(), (std::vector<long long>{a, b, c}));

    // Move Up and Down: enabled for some rows but not all; both orders written; the moved rows selected again.
    EXPECT_FALSE(Queue().CanMove());
    SelectQueueRows({0, 1, 2});
    EXPECT_FALSE(Queue().CanMove());
    // File c is last with order 3. Moving it up swaps it with b, so c is stored with 2 and b with
    // 3, and the selection follows c to row 1.
    SelectQueueRows({2});
    ASSERT_TRUE(Queue().CanMove());
    Queue().MoveUp();
    EXPECT_EQ(QueueFiles(), (std::vector<long long>{a, c, b}));
    EXPECT_EQ(SelectedQueueRows(), std::vector<int>{1});
    EXPECT_EQ(db->GetRemotePlayerFileOrder(device, c), 2);
    EXPECT_EQ(db->GetRemotePlayerFileOrder(device, b), 3);
    // The queue is now a, c, b. Row 2 has nowhere to go, while a changes places with c, giving c,
    // a, b. Only the row that moved is selected afterwards.
    SelectQueueRows({0, 2});
    Queue().MoveDown();  // the last row stays, the first moves down
    EXPECT_EQ(QueueFiles(), (std::vector<long long>{c, a, b}));
    EXPECT_EQ(SelectedQueueRows(), std::vector<int>{1});

    // Remove: only from the selected device's queue.
    SelectQueueRows({1});
    Queue().RemoveSelected();
    EXPECT_EQ(QueueFiles(), (std::vector<long long>{c, b}));
    EXPECT_EQ(db->GetRemotePlayerFileOrder(other, a), 1);

    // An entry whose file is gone is not listed (the library drops it); removing
    // another row leaves it, as a removal by file id 0 (the whole queue) would not.
    Queue(987654, device);
    Queue().PopulateView();
    ASSERT_EQ(QueueFiles(), (std::vector<long long>{c, b}));
    // Added again at the end, so it shows as row 2, after c and b.
    Queue(a, device);
    Queue().PopulateView();
    SelectQueueRows({2});
    Queue().RemoveSelected();
    EXPECT_EQ(QueueFiles(), (std::vector<long long>{c, b}));
    // The view cannot show this entry, so its order number is read from the database: above 0, it
    // is still stored.
    EXPECT_GT(db->GetRemotePlayerFileOrder(device, 987654), 0);

    // Rows drag out under the queue's own format.
    std::unique_ptr<QMimeData> drag(Queue().Model().mimeData({Queue().Model().index(0, 1)}));
    EXPECT_EQ(drag->data("TesmarinMediaPlayerView").toStdString(), "file " + std::to_string(c) + "\n");

    // Clear: every row, the device stopped once.
    link.SetState("PLAYING");
    Queue().Clear();
    EXPECT_TRUE(QueueFiles().empty());
    EXPECT_TRUE(WaitUntil([&] { return StopsSent() == 1; }, 60000)) << StopsSent();
    EXPECT_FALSE(Queue().CanShuffle());
    Queue(a, device);
    Queue().PopulateView();
    EXPECT_FALSE(Queue().CanShuffle()) << "one entry is not shuffled";
    Queue(b, device);
    Queue().PopulateView();
    EXPECT_TRUE(Queue().CanShuffle());
}

TEST_F(PlayerPaneTest, ColumnWidthsOutOfRangeFallBackAndTheThreadsStateReachesTheRow) {
    // Stored before Show(), since the view takes its widths when it is built. The 2000 and the -5
    // are replaced by the columns' own defaults, 170 and 70, while 99 is within range and is kept.
    tsm::desktop::profile::WriteInt("Settings_PlayerView", "columnWidth_1", 2000);
    tsm::desktop::profile::WriteInt("Settings_PlayerView", "columnWidth_2", -5);
    tsm::desktop::profile::WriteInt("Settings_PlayerView", "columnWidth_3", 99);
    const long long device = Device(kRendererUUID, "192.168.0.2");
    const long long a = File("a"), b = File("b");
    Queue(a, device);
    Queue(b, device);
    Show();
    EXPECT_EQ(Queue().ColumnWidth(1), 170);
    EXPECT_EQ(Queue().ColumnWidth(2), 70);
    EXPECT_EQ(Queue().ColumnWidth(3), 99);
    EXPECT_EQ(Queue().Model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Title");

    Devices().Table()->selectRow(0);
    // The shared instance has to be told which views to report to; the frame from Show() was given
    // the fixture's recording ui instead.
    CPostedRemotePlayerUi::Instance().ShowIn(&Devices(), &Queue());
    CPostedRemotePlayerUi::Instance().SetFileState(b, device, 2);
    EXPECT_EQ(Queue().Model().Entry(1)->GetStatus(), 0) << "posted, not changed on the caller's thread";
    // The change arrives as a posted event, so the loop must process events; merely waiting would
    // never deliver it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Queue().Model().Entry(1)->GetStatus() == 2; }, 60000));
    EXPECT_TRUE(Queue().Model().Entry(1)->TextColour().has_value());
    // When file a takes state 2, the row of b falls back to 0, so the two are not marked together.
    CPostedRemotePlayerUi::Instance().SetFileState(a, device, 2);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Queue().Model().Entry(0)->GetStatus() == 2; }, 60000));
    EXPECT_EQ(Queue().Model().Entry(1)->GetStatus(), 0);
}

// The window's renderer list shows its "Title" header and sorts by it: a click orders
// the rows by title, a second the other way round; the picture's column does not sort.
// A refill keeps the order and the selected renderer.
TEST_F(PlayerPaneTest, TheTitleHeaderSortsTheRenderers) {
    const long long zeta = Device(kRendererUUID, "192.168.1.2", "Zeta");
    link.AddRenderer("alpha", "192.168.1.3");
    link.AddRenderer("mid", "192.168.1.4");
    // The lower-case name shows that sorting ignores case: by character codes "Mid" and "Zeta"
    // would both come before "alpha".
    const long long alpha = Device("alpha", "192.168.1.3", "alpha");
    const long long mid = Device("mid", "192.168.1.4", "Mid");
    const CTesmarinMediaPlayerDevicesView::Hooks hooks = ScriptedPlayerHooks(link, players, ui, clock);
    // The window brings its own player frame, so Show() is not used and `frame` stays null. As a
    // local, the window is gone before TearDown stops the threads.
    CMainFrame window({.serviceQuery = [] { return 1; }, .playerHooks = [hooks] { return hooks; }});
    window.resize(1400, 900);
    window.show();
    window.Router().Run(CommandId::kShowRemotePlayer);  // closed at first
    CTesmarinMediaPlayerDevicesView& pane = *window.PlayerFrame()->Devices();
    QHeaderView* header = pane.Table()->horizontalHeader();
    // A click needs a laid-out header: until then the section has no width to aim at.
    ASSERT_TRUE(ProcessEventsUntil([&] { return header->isVisible() && header->sectionSize(1) > 0; }, 60000));
    EXPECT_EQ(pane.Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "");
    EXPECT_EQ(pane.Model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Title");
    const auto listed = [&] {
        std::vector<long long> ids;
        for (int row = 0; row < pane.Model().rowCount(); ++row) ids.push_back(pane.Model().Record(row)->Device()->ID);
        return ids;
    };
    // Aims at the middle of the column's section, in the viewport's coordinates, which allow for
    // scrolling.
    const auto click = [&](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
    };
    EXPECT_EQ(listed(), (std::vector<long long>{zeta, alpha, mid})) << "the table's order";
    click(1);
    EXPECT_EQ(listed(), (std::vector<long long>{alpha, mid, zeta}));
    click(1);
    EXPECT_EQ(listed(), (std::vector<long long>{zeta, mid, alpha}));
    // Clicking the picture's column changes neither the order nor the sort indicator, which stays
    // on column 1.
    click(0);
    EXPECT_EQ(listed(), (std::vector<long long>{zeta, mid, alpha}));
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    // Row 1 is "Mid" in this order but "alpha" in the table's, so losing the sort in the refill
    // would show.
    pane.Table()->selectRow(1);
    pane.Refresh();
    EXPECT_EQ(listed(), (std::vector<long long>{zeta, mid, alpha}));
    std::list<long long> selected;
    pane.GetSelectedDeviceIDs(selected);
    EXPECT_EQ(selected, std::list<long long>{mid});
}

TEST_F(PlayerPaneTest, TheRenderersReportedStateReachesThePaneAndTheMenuInOnePass) {
    const long long device = Device(kRendererUUID, "192.168.0.2");
    Queue(File("song"), device);
    // The window's pane over the scripted renderer; its threads report as the program's do.
    CTesmarinMediaPlayerDevicesView::Hooks hooks = ScriptedPlayerHooks(link, players, ui, clock);
    // The threads report to the posted interface, and so to the window's pane. The lambda uses the
    // fixture's link and clock, which therefore have to outlive the threads.
    hooks.makePlayer = [this](long long id) {
        return std::make_unique<CThreadRemotePlayer>(id, &link, &CPostedRemotePlayerUi::Instance(), clock.Make());
    };
    CMainFrame window({.serviceQuery = [] { return 1; }, .playerHooks = [hooks] { return hooks; }});
    CTesmarinMediaPlayerDevicesView& pane = *window.PlayerFrame()->Devices();
    // These pointers stay valid throughout: an entry that turns from Play to Stop remains the same
    // QAction, and its data() holds the command it now runs.
    QAction* playEntry = window.Action(CommandId::kStartPlayback);
    QAction* pauseEntry = window.Action(CommandId::kPausePlayback);
    QAction* pauseButton = pane.ToolBar()->actions()[1];
    ASSERT_EQ(window.menuBar()->actions()[6]->menu()->actions()[5], pauseEntry) << "the Remote Player menu's";
    link.SetState("STOPPED");
    pane.Table()->selectRow(0);
    // The menu entries are updated from a posted event, so it is delivered before they are read.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(pauseEntry->isEnabled());
    EXPECT_FALSE(pauseButton->isEnabled());

    // The state changes as the renderer's thread reports it on the interface thread:
    // the pane's toolbar follows at once, the menu's entries in the next pass (no timer).
    link.SetState("PLAYING");
    // Counted beforehand, so that the report can be shown to cause exactly one more pass.
    const int passes = window.Router().RefreshPasses();
    // Called directly in place of the thread's report. The toolbar button is checked before any
    // event is delivered, the menu entry after.
    pane.RendererStateChanged(device);
    EXPECT_TRUE(pauseButton->isEnabled());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.Router().RefreshPasses(), passes + 1);
    EXPECT_TRUE(pauseEntry->isEnabled());
    EXPECT_EQ(playEntry->data().toUInt(), CommandId::kStopPlayback);

    // A pause asked of the thread from elsewhere (as the media list's commands ask it):
    // only the thread's report tells the pane. Each entry then shows Resume and runs it.
    pane.SelectedPlayer()->Ask(CThreadRemotePlayer::Request::Pause);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            return pauseEntry->data().toUInt() == CommandId::kResumePlayback &&
                   pauseButton->data().toUInt() == CommandId::kResumePlayback;
        },
        60000));
    // Paused, the pane's Play button keeps the Stop it showed while playing; the menu's entry offers Play.
    EXPECT_EQ(pane.ToolBar()->actions()[0]->data().toUInt(), CommandId::kStopPlayback);
    EXPECT_EQ(playEntry->data().toUInt(), CommandId::kStartPlayback);
    // Runs Resume, which reaches the renderer as "Play". The Pause was sent earlier, so the list
    // is not empty when back() is read below.
    pauseEntry->trigger();
    EXPECT_TRUE(WaitUntil([&] { return link.Actions().back() == "Play"; }, 60000));
    EXPECT_EQ(link.Actions(), (std::vector<std::string>{"Pause", "Play"}));
}

}  // namespace
}  // namespace tsm::test
