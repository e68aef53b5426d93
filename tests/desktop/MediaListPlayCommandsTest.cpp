// The media list's playback commands over a real list, the remote-player pane
// and scripted renderers: which queue gets which files, what wakes which
// renderer, what is refused, and which transcodes a clear cancels.

#include <gtest/gtest.h>

#include <QMenu>
#include <algorithm>

#include "LibraryFixture.h"
#include "ScriptedPlayerHooks.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRemotePlayerFile.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Library/LibraryDialogs.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/MediaListPlayCommands.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Remote/RemotePlayerMap.h"
#include "desktop/Widgets/ControlRendererList.h"
#include "platform/http/HttpResult.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

// Each test stores its devices and files, calls ShowAll to fill the list and build pane, commands
// and router, then selects rows and runs commands through the router as the window would. The
// outcome is read from the queues in the database, from what the scripted link was sent and from
// the recorded dialogs. The renderers' threads work in parallel, so whatever they do has to be
// waited for.
class MediaListPlayCommandsTest : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        config = CDBConfig::GetDB(false, true);
        ASSERT_TRUE(config);
        std::string name;
        int port = 0;
        config->GetServerNamePort(name, port);
        // The server's address is put together with the port from the configuration, so both name
        // the same one.
        link.server->SetURLBase("http://192.168.0.1:" + std::to_string(port) + "/");
    }
    void TearDown() override {
        // The commands go first because their hooks reach into the pane. The threads are asked to
        // stop before they are joined; joined without that, a thread still at work could use up
        // the whole wait.
        commands.reset();
        pane.reset();
        players.RequestStopAll();
        link.Drain();
        players.JoinAll(60000);
        LibraryFixture::TearDown();
    }
    long long Device(const std::string& uuid, const std::string& ip) {
        CDBDevice row;
        row.DeviceUUID = uuid;
        row.IPAddress = ip;
        // The result is the row's ID, which is the key of the renderer's queue and of its thread.
        // The UUID ties the row to a renderer that the link lists.
        return config->AddDevice(row);
    }
    // The list shows `folder`; the pane lists the renderers.
    void ShowAll(long long shown) {
        ASSERT_TRUE(Show());
        // Selecting the folder fills the list, so folders and files that a test needs in it have
        // to be stored before this helper is called.
        tree->SelectFolder(shown);
        const auto hooks = ScriptedPlayerHooks(link, players, ui, clock);
        pane = std::make_unique<CTesmarinMediaPlayerFrame>(hooks);
        CMediaListPlayCommands::Hooks own;
        own.link = hooks.link;
        own.players = hooks.players;
        // The lambdas look the pane up at each call instead of keeping a pointer from now. The
        // casts give them the interface type that the hooks return.
        own.renderers = [this] { return static_cast<const IRendererSelection*>(pane->Devices()); };
        own.queue = [this] { return static_cast<IPlayQueuePane*>(pane->Queue()); };
        commands = std::make_unique<CMediaListPlayCommands>(list.get(), own);
        // The commands as the window adds them: Transcode and Add To Device Queue by the library's
        // commands, which hand them to these while the list has the focus.
        router = std::make_unique<CCommandRouter>(list.get());
        commands->Register(*router);
        // Pairs each command's handler with the check that enables it, so that Enabled and Run
        // below go through the same routes as a menu entry.
        const CCommandRouter::Of<CMediaListPlayCommands> named(*router, *commands);
        named.Add(CommandId::kTranscode, &CMediaListPlayCommands::OnActionsTranscode,
                  &CMediaListPlayCommands::CanTranscode);
        named.Add(CommandId::kAddToDeviceQueue, &CMediaListPlayCommands::OnAddToDeviceQueue,
                  &CMediaListPlayCommands::CanAddToDeviceQueue);
    }
    void Run(unsigned id) { router->Run(id); }
    // Rows without a file, such as folder rows, have no record here and are passed over. The
    // result is -1 for a file the list does not show.
    int RowOf(long long fileID) {
        for (int row = 0; row < list->Model()->rowCount(); ++row)
            if (commands->FileAt(row) && commands->FileAt(row)->ID == fileID) return row;
        return -1;
    }
    void Select(std::initializer_list<long long> fileIDs) {
        list->clearSelection();
        // Rows are added one at a time in the order given, so a test can select in an order other
        // than the list's. Each file has to be listed: for row -1 the index would be invalid and
        // nothing would be selected.
        for (long long id : fileIDs)
            list->selectionModel()->select(list->Model()->index(RowOf(id), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Reads the stored queue in its play order. It does not depend on which renderer the pane has
    // selected.
    std::vector<long long> QueueOf(long long device) {
        std::list<std::unique_ptr<CDBRemotePlayerFile>> entries;
        db->GetRemotePlayerFiles(device, entries);
        std::vector<long long> ids;
        for (const auto& entry : entries) ids.push_back(entry->FileID);
        return ids;
    }
    bool Enabled(unsigned id) { return router->Update(id).enabled; }
    // Play To Device's entry for the renderer listed at `place`.
    void PlayTo(int place) { router->Run(CommandId::kRendererList, place); }
    bool CanPlayTo(int place) { return router->Update(CommandId::kRendererList, place).enabled; }

    CDBConfig* config = nullptr;
    VirtualClock clock;
    ScriptedLink link{clock};
    RecordingUi ui;
    CRemotePlayerMap players;
    std::unique_ptr<CTesmarinMediaPlayerFrame> pane;
    std::unique_ptr<CMediaListPlayCommands> commands;
    std::unique_ptr<CCommandRouter> router;
};

TEST_F(MediaListPlayCommandsTest, PlayToDeviceQueuesTheFileAndPlaysItOrTellsTheRendererIsGone) {
    const long long device = Device(kRendererUUID, "192.168.0.2");
    const long long folder = Folder(30, root, "Music");
    // The inner folder gives the list a folder row at position 0, which the check below selects.
    Folder(30, folder, "Inner");
    const long long a = File(10, folder, "a"), b = File(10, folder, "b");
    link.items[b].uri = "http://192.168.0.1/b";
    ShowAll(folder);
    EXPECT_FALSE(CanPlayTo(0)) << "nothing selected";
    Select({a, b});
    EXPECT_FALSE(CanPlayTo(0)) << "two files";
    list->selectRow(0);  // the folder row
    EXPECT_FALSE(CanPlayTo(0));
    Select({b});
    ASSERT_TRUE(CanPlayTo(0));
    // One file is queued beforehand, so the next checks can tell appending from replacing.
    db->AddRemotePlayerFile(a, device, db->GetNextRemotePlayerFileOrder(device));

    // The refusal asks the user something once and leaves the queue as it was; the file is not
    // queued for a renderer that cannot be found.
    PlayTo(1);  // one renderer: position 1 is gone
    EXPECT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(QueueOf(device), std::vector<long long>{a});

    PlayTo(0);
    EXPECT_EQ(QueueOf(device), (std::vector<long long>{a, b}));
    // Played by the renderer's thread, not the caller's.
    ASSERT_TRUE(WaitUntil([&] { return !link.Pushes().empty(); }, 60000));
    EXPECT_EQ(link.Pushes().back().uri, "http://192.168.0.1/b");
    // The pane shows the queue of the renderer selected in it, and none is. Two stored entries and
    // no shown row are therefore consistent.
    EXPECT_EQ(pane->Queue()->GetRowCount(), 0) << "the pane's selection is not the renderer";
}

// Play To Device while the queue plays one of its entries: the renderer plays one
// file, so one row of its queue is the playing one.
TEST_F(MediaListPlayCommandsTest, PlayToDeviceWhileTheQueuePlaysLeavesOneRowPlaying) {
    const long long device = Device(kRendererUUID, "192.168.0.2");
    const long long folder = Folder(30, root, "Music");
    const long long a = File(10, folder, "a"), b = File(10, folder, "b");
    link.items[a].uri = "http://192.168.0.1/a";
    link.items[b].uri = "http://192.168.0.1/b";
    // The renderer reports that it is still playing whenever it is asked, so the first file is
    // still under way when the second one is sent.
    link.timeline = [](uint32_t, const std::string&) { return std::string("PLAYING"); };
    ShowAll(folder);
    // Gives the stored status of a file in the queue, or -1 when the file is not queued. The waits
    // below poll it, since the renderer's thread changes it.
    const auto status = [&](long long file) {
        std::list<std::unique_ptr<CDBRemotePlayerFile>> entries;
        db->GetRemotePlayerFiles(device, entries);
        for (const auto& entry : entries)
            if (entry->FileID == file) return entry->FileStatus;
        return -1;
    };
    // Add To Device Queue works on the renderers selected in the pane, unlike Play To Device,
    // which names its renderer by position.
    pane->Devices()->Table()->selectRow(0);
    Select({a});
    Run(CommandId::kAddToDeviceQueue);
    ASSERT_TRUE(WaitUntil([&] { return status(a) == 2; }, 60000));

    Select({b});
    PlayTo(0);
    ASSERT_TRUE(WaitUntil([&] { return status(b) == 2; }, 60000));
    // Checked only after the second file has reached status 2. By then the first must have been
    // set back to 0, or two rows would count as playing.
    EXPECT_EQ(status(a), 0);
}

// Play To Device on a renderer that never answers: whether the thread's own wait
// ends first or the network's, the renderer's row in the pane says no answer came,
// and nothing is taken for playing.
TEST_F(MediaListPlayCommandsTest, PlayToDeviceOnARendererThatNeverAnswersSaysSo) {
    ASSERT_GT(Device(kRendererUUID, "192.168.0.2"), 0);
    const long long folder = Folder(30, root, "Music");
    const long long a = File(10, folder, "a");
    link.items[a].uri = "http://192.168.0.1/a";
    ShowAll(folder);
    struct Case {
        const char* name;
        int delay, result;
    };
    // A delay of -1 means the scripted answer never arrives, so the thread gives up by itself
    // after the 2000 ms set below. With a delay of 0 the answer comes at once but carries the
    // time-out result.
    const Case cases[] = {{"the thread's wait ends", -1, 0}, {"the network's wait ends", 0, tsm::kResultTimeout}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.Reset();
        link.delays["Push"] = c.delay;
        link.results["Push"] = c.result;
        clock.actionWaitMs = 2000;
        Select({a});
        // The progress values pile up over both cases, and the first case already ends with "no
        // answer". Counting from here keeps the second wait from being met by the first case's
        // values.
        const size_t before = ui.Progress().size();
        PlayTo(0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<int> shown = ui.Progress();
                // Three things must hold: something new was reported, sending was among the new
                // values, and the latest value is no longer sending. The last one alone could be
                // true before the push has begun.
                return shown.size() > before && shown.back() != CThreadRemotePlayer::kSendingFile &&
                       std::find(shown.begin() + static_cast<long>(before), shown.end(),
                                 CThreadRemotePlayer::kSendingFile) != shown.end();
            },
            60000));
        EXPECT_EQ(ui.Progress().back(), CThreadRemotePlayer::kNoAnswer);
        EXPECT_EQ(link.Actions(), std::vector<std::string>{"Push"}) << "nothing is played after no answer";
        EXPECT_NE(ui.playing.load(), a);
    }
}

// The entries of an open popup keep the renderers they listed: one that appears
// ahead of them in the controller's list meanwhile takes no entry over.
TEST_F(MediaListPlayCommandsTest, AnEntryPlaysOnTheRendererItListedWhateverAppearedSince) {
    const long long device = Device(kRendererUUID, "192.168.0.2");
    const long long folder = Folder(30, root, "Music");
    const long long b = File(10, folder, "b");
    link.items[b].uri = "http://192.168.0.1/b";
    ShowAll(folder);
    Select({b});
    QMenu menu;
    QAction* placeholder = menu.addAction("Play To Device");
    new CControlRendererList(
        &menu, placeholder, [this] { return commands->RendererNames(); }, *router);
    // Emitting the signal by hand fills the entries as opening the popup would, without showing a
    // menu that would wait for input.
    emit menu.aboutToShow();
    std::vector<QAction*> entries;
    for (QAction* action : menu.actions())
        if (action->isVisible()) entries.push_back(action);
    ASSERT_EQ(entries.size(), 1u);
    // The two escapes are Unicode's first strong isolate and its closing mark. They keep a name
    // written from right to left from changing the order of the address behind it.
    EXPECT_EQ(entries[0]->text().toStdString(), "\u2068Scripted\u2069 (192.168.0.2)");

    // A renderer with a row of its own appears while the popup is open, listed first.
    link.AddRenderer("00000000-0000-4000-8000-000000000a01", "192.168.0.3", true);
    // The newcomer gets a device row as well. A file sent to the wrong renderer would then land in
    // a real queue, where the check below finds it.
    const long long newcomer = Device("00000000-0000-4000-8000-000000000a01", "192.168.0.3");
    // The entry was at position 0 when the popup listed it, and the newcomer holds that position
    // now. A lookup by position alone would pick the wrong renderer.
    entries[0]->trigger();
    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_EQ(QueueOf(device), std::vector<long long>{b});
    EXPECT_TRUE(QueueOf(newcomer).empty());
    ASSERT_TRUE(WaitUntil([&] { return !link.Pushes().empty(); }, 30000));
    EXPECT_EQ(link.Pushes().back().uri, "http://192.168.0.1/b");
}

TEST_F(MediaListPlayCommandsTest, AddToDeviceQueueFillsEverySelectedRenderersQueueInSelectionOrder) {
    link.AddRenderer("second", "192.168.0.3");
    const long long first = Device(kRendererUUID, "192.168.0.2");
    const long long second = Device("second", "192.168.0.3");
    const long long folder = Folder(30, root, "Music");
    const long long a = File(10, folder, "a"), b = File(10, folder, "b"), c = File(10, folder, "c");
    ShowAll(folder);
    // Selected as c, a, b, yet queued below as a, b, c: the queue follows the order of the rows in
    // the list, not the order of the clicks.
    Select({c, a, b});
    EXPECT_FALSE(Enabled(CommandId::kAddToDeviceQueue)) << "no renderer selected in the pane";
    // The pane selects one renderer; the second is selected through the list's own selection model.
    pane->Devices()->Table()->setSelectionMode(QAbstractItemView::MultiSelection);
    pane->Devices()->Table()->selectRow(0);
    pane->Devices()->Table()->selectRow(1);
    ASSERT_TRUE(Enabled(CommandId::kAddToDeviceQueue));
    Run(CommandId::kAddToDeviceQueue);
    EXPECT_EQ(QueueOf(first), (std::vector<long long>{a, b, c}));
    EXPECT_EQ(QueueOf(second), (std::vector<long long>{a, b, c}));
    // Both renderers get a thread set to play its queue, not only an entry in the database.
    for (long long device : {first, second}) {
        ASSERT_TRUE(players.Has(device)) << device;
        EXPECT_TRUE(players.Get(device)->IsPlayingQueue());
    }
    // The first renderer is scripted: its woken thread starts the queue at its first entry.
    link.items[a].uri = "http://192.168.0.1/a";
    CThreadRemotePlayer* scripted = players.Get(first);
    ASSERT_NE(scripted, nullptr);
    // Either outcome ends the wait: a file was pushed, or the thread has already finished.
    ASSERT_TRUE(WaitUntil([&] { return !link.Pushes().empty() || !scripted->IsActive(); }, 60000));

    // The tree's Add To Device Queue takes every file row, selected or not.
    list->clearSelection();
    // Both queues are emptied first, so that the counts of 3 below come from the second command
    // alone. Appended to the old entries they would be 6.
    db->DeleteRemotePlayerFiles(0, first);
    db->DeleteRemotePlayerFiles(0, second);
    EXPECT_TRUE(commands->CanAddAllFilesToDeviceQueue());
    commands->AddAllFilesToDeviceQueue();
    EXPECT_EQ(QueueOf(first).size(), 3u);
    EXPECT_EQ(QueueOf(second).size(), 3u);
    pane->Devices()->Table()->clearSelection();
    // Files are still listed here; only the missing selection in the pane disables the command.
    EXPECT_FALSE(commands->CanAddAllFilesToDeviceQueue()) << "no renderer to queue for";
}

// Records the files handed to Transcode Files.
class RecordingTranscodeDialogs : public CLibraryDialogs {
public:
    explicit RecordingTranscodeDialogs(std::vector<long long>* ids) : m_Ids(ids) {}
    // Takes the place of the real dialog: the IDs are copied out and no window opens.
    bool TranscodeFiles(QWidget*, const std::vector<long long>& ids) override {
        *m_Ids = ids;
        return false;
    }

private:
    // Not owned. It points at a vector of the test, which has to live as long as this object stays
    // installed.
    std::vector<long long>* m_Ids;
};

TEST_F(MediaListPlayCommandsTest, TranscodeTakesFileRowsOnlyAndSeveralGoToTranscodeFiles) {
    const long long folder = Folder(30, root, "Mixed");
    Folder(30, folder, "Inner");
    const long long video = File(11, folder, "video"), song = File(10, folder, "song");
    const long long stream = File(50, folder, "stream");
    ShowAll(folder);
    EXPECT_TRUE(Enabled(CommandId::kTranscode)) << "nothing selected";
    list->selectRow(0);  // the folder row
    EXPECT_FALSE(Enabled(CommandId::kTranscode));
    // One row of a type that cannot be transcoded disables the command for the whole selection;
    // the video is not picked out of it.
    Select({video, stream});
    EXPECT_FALSE(Enabled(CommandId::kTranscode));
    Select({song, video});
    ASSERT_TRUE(Enabled(CommandId::kTranscode));
    std::vector<long long> handed;
    // Install takes the object over. It is removed again right after the run, while the vector it
    // writes to still exists.
    CLibraryDialogs::Install(std::make_unique<RecordingTranscodeDialogs>(&handed));
    Run(CommandId::kTranscode);
    CLibraryDialogs::Install(nullptr);
    // The rows were selected with the song first, which is also their place in the list: "song"
    // sorts before "video".
    EXPECT_EQ(handed, (std::vector<long long>{song, video})) << "in the list's order (by title)";
}

TEST_F(MediaListPlayCommandsTest, PlayLocallyOpensOnlyMediaFiles) {
    const long long folder = Folder(30, root, "Files");
    const long long clip = File(11, folder, "clip");  // "/m/clip.mkv"
    CDBItemFile launcher;
    launcher.Type = 11;
    launcher.Title = launcher.SortTitle = launcher.FileName = "evil";
    // The record has a video's type, so only the path tells the two files apart. A .desktop file
    // is a launcher, and opening one could start a program instead of a player.
    launcher.Path = "/m/evil.desktop";
    const long long evil = db->AddFile(&launcher, folder);
    ShowAll(folder);
    Select({clip});
    ASSERT_TRUE(Enabled(CommandId::kPlayLocally));
    Run(CommandId::kPlayLocally);
    ASSERT_EQ(dialogs->opened.size(), 1u);
    EXPECT_EQ(dialogs->opened[0], "file:///m/clip.mkv");
    Select({evil});
    Run(CommandId::kPlayLocally);
    // The count is still 1 from the clip before. The refused file opens nothing and is reported as
    // one error instead.
    EXPECT_EQ(dialogs->opened.size(), 1u);
    EXPECT_EQ(dialogs->errors.size(), 1u);
    // A double click with "play" as the user's choice, whatever is selected.
    list->clearSelection();
    // The file is given by its ID, so this route does not need a selection.
    commands->OnFileAction(DoubleClickAction::kPlayLocally, clip);
    EXPECT_EQ(dialogs->opened.size(), 2u);
}

TEST_F(MediaListPlayCommandsTest, ClearTranscodingQueueCancelsByOriginAndStatus) {
    const long long folder = Folder(30, root, "Files");
    ShowAll(folder);
    // Rows: origin 1 or 2, status 1 (queued) or 2 (running).
    const struct {
        // The button chosen in the question: 101 cancels the desktop's queued rows, 102 the
        // desktop's running ones too, 103 the server's queued rows and 104 all four. 2 leaves
        // everything as it was.
        int answer;
        std::vector<bool> cancelled;  // desktop queued, desktop running, server queued, server running
    } cases[] = {{101, {true, false, false, false}},
                 {102, {true, true, false, false}},
                 {103, {false, false, true, false}},
                 {104, {true, true, true, true}},
                 {2, {false, false, false, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Sql("DELETE FROM Transcoding", helper->GetConnection());
        std::vector<long long> ids;
        // Origin 2 is added before 1 to match the table's order: desktop queued, desktop running,
        // server queued, server running. The index of an ID is then the index into the expected
        // flags.
        for (int origin : {2, 1})
            for (int status : {1, 2}) {
                CDBTranscoding row;
                row.Origin = origin;
                row.Status = status;
                row.TranscodingPath = "/t/" + std::to_string(origin) + std::to_string(status);
                ids.push_back(helper->AddTranscoding(row));
            }
        dialogs->answers = {c.answer};
        Run(CommandId::kClearTranscodingQueue);
        for (size_t i = 0; i < ids.size(); ++i) {
            std::unique_ptr<CDBTranscoding> row;
            helper->GetTranscoding(ids[i], row);
            ASSERT_TRUE(row) << i;
            // Cancelling sets status 6 and keeps the row. Comparing both ways also catches a row
            // that was cancelled without being asked for.
            EXPECT_EQ(row->Status == 6, c.cancelled[i]) << i;
        }
    }
}

}  // namespace
}  // namespace tsm::test
