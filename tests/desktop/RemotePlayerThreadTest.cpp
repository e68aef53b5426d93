// A renderer's playback thread against a scripted renderer and server on a
// clock of the test's own: when the queue moves on, what ends it, the errors
// the user is told, and the answers that come too late.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedRenderer.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRemotePlayerFile.h"
#include "desktop/Remote/LoopPlaybackSetting.h"
#include "desktop/Remote/RemotePlayerUi.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/DeviceData.h"
#include "support/LibraryFolder.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

class RemotePlayerThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        tsm::test::UseLibraryFolder(m_Data.Path());
        config = CDBConfig::GetDB(false, true);
        db = CDB::GetDB(false);
        ASSERT_TRUE(config && db);
        std::string name;
        config->GetServerNamePort(name, port);
        link.Reset();
        link.server->SetURLBase("http://192.168.0.1:" + std::to_string(port) + "/");
        CDBDevice row;
        row.DeviceUUID = kRendererUUID;
        row.IPAddress = "192.168.0.2";
        row.DeviceFriendlyName = "Scripted";
        deviceID = config->AddDevice(row);
        ASSERT_GT(deviceID, 0);
        // A case of a table starts with an empty queue (the row is found again by its UUID).
        db->DeleteRemotePlayerFiles(0, deviceID);
        CLoopPlaybackSetting::Set(true);
    }
    void TearDown() override {
        if (player) player->RequestStop();
        link.Drain();
        player.reset();
        CLoopPlaybackSetting::Set(true);
        CDB::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
    }
    // A queued file of that kind; its resource lasts `seconds` (-1: none given).
    long long Queue(int kind, int seconds, bool queued = true) {
        CDBItemFile file;
        file.Type = kind;
        file.Title = file.SortTitle = file.FileName = "f" + std::to_string(++m_Files);
        file.Path = "/m/" + file.Title;
        const long long id = db->AddFile(&file, 1);
        Item(id, seconds);
        if (queued) db->AddRemotePlayerFile(id, deviceID, db->GetNextRemotePlayerFileOrder(deviceID));
        return id;
    }
    void Item(long long id, int seconds) {
        CRemotePlayerLink::Item item;
        item.uri = "http://192.168.0.1/" + std::to_string(id);
        item.durationSeconds = seconds < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(seconds);
        link.items[id] = item;
    }
    static std::string Uri(long long id) { return "http://192.168.0.1/" + std::to_string(id); }
    // The wait for a renderer's answer: the scripted answers come from threads of their own,
    // which a loaded machine may start late; tests of a time-out give a short one.
    void Start(int waitMs = CThreadRemotePlayer::kActionWaitMs) {
        clock.actionWaitMs = waitMs;
        player = std::make_unique<CThreadRemotePlayer>(deviceID, &link, &ui, clock.Make());
        ASSERT_EQ(player->StartPlayer(), 0);
    }
    // Start Playback of the queue, as the devices view sends it.
    void PlayQueue() {
        player->SetPlayingQueue(true);
        player->StopAndPlayNextFile(0);
    }
    int Status(long long fileID) {
        std::list<std::unique_ptr<CDBRemotePlayerFile>> entries;
        db->GetRemotePlayerFiles(deviceID, entries);
        for (const auto& entry : entries)
            if (entry->FileID == fileID) return entry->FileStatus;
        return -1;
    }
    bool Idle() {
        return WaitUntil([&] { return !player->IsActive(); }, 60000);
    }

    DataDirScope m_Data;
    CDBConfig* config = nullptr;
    CDB* db = nullptr;
    int port = 0;
    long long deviceID = 0;
    VirtualClock clock;
    ScriptedLink link{clock};
    RecordingUi ui;
    std::unique_ptr<CThreadRemotePlayer> player;
    int m_Files = 0;
};

// When the second entry follows the first, by the first's kind, length and the
// states its renderer reports (interval 8000 ms, states by time since Play).
TEST_F(RemotePlayerThreadTest, TheQueueMovesOnByKindDurationAndState) {
    const struct {
        const char* name;
        int kind;
        int seconds;
        std::function<std::string(uint32_t)> states;
        uint32_t from, to;  // the second push, after the first
    } cases[] = {
        {"image while PLAYING", 12, -1, [](uint32_t) { return "PLAYING"; }, 8000, 8100},
        {"video stopped early waits for its duration", 11, 20,
         [](uint32_t t) { return t < 5000 ? "PLAYING" : "STOPPED"; }, 20000, 20200},
        {"short video waits for the interval", 11, 2, [](uint32_t t) { return t < 1000 ? "PLAYING" : "STOPPED"; }, 8000,
         8200},
        {"no duration: PLAYING alone keeps it", 10, -1, [](uint32_t t) { return t < 12000 ? "PLAYING" : "STOPPED"; },
         12000, 12200},
        {"a pause restarts the count", 10, -1,
         [](uint32_t t) { return t < 3000    ? "PLAYING"
                                 : t < 10000 ? "PAUSED_PLAYBACK"
                                             : "STOPPED"; }, 18000, 18300},
        {"transitioning restarts the count", 10, -1,
         [](uint32_t t) { return t < 3000    ? "PLAYING"
                                 : t < 10000 ? "TRANSITIONING"
                                             : "STOPPED"; }, 18000, 18300},
        {"no media restarts the count", 10, -1,
         [](uint32_t t) { return t < 3000    ? "PLAYING"
                                 : t < 10000 ? "NO_MEDIA_PRESENT"
                                             : "STOPPED"; }, 18000, 18300},
        {"an unknown state does not", 10, -1,
         [](uint32_t t) { return t < 3000    ? "PLAYING"
                                 : t < 10000 ? "CUSTOM"
                                             : "STOPPED"; }, 8000, 8200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const long long first = Queue(c.kind, c.seconds);
        const long long second = Queue(10, 1);
        link.timeline = [&, first](uint32_t t, const std::string& uri) {
            return uri == Uri(first) ? c.states(t) : std::string(t < 1000 ? "PLAYING" : "STOPPED");
        };
        Start();
        // The clock stops 4 s (virtual) past the latest time the second push may come: the
        // second entry (PLAYING 1 s, then the 8 s interval) is still playing there, however
        // late the test looks at it. The first push is at the clock's time now (the thread
        // waits for its wake until then).
        const uint32_t start = clock.now;
        clock.HoldAt(start + c.to + 4000);
        PlayQueue();
        // Real time only bounds the wait: the thread's many pauses take long on a loaded machine.
        ASSERT_TRUE(WaitUntil([&] { return link.Pushes().size() >= 2; }, 120000));
        const auto pushes = link.Pushes();
        EXPECT_EQ(pushes[0].uri, Uri(first));
        EXPECT_EQ(pushes[0].at, start);
        EXPECT_EQ(pushes[1].uri, Uri(second));
        const uint32_t after = pushes[1].at - pushes[0].at;
        EXPECT_GE(after, c.from);
        EXPECT_LE(after, c.to);
        EXPECT_TRUE(WaitUntil([&] { return Status(second) == 2 && Status(first) == 0; }, 60000));
        EXPECT_EQ(link.Pushes().size(), 2u);
        TearDown();
        clock.Release();
    }
}

// The loop polls many times a second; its round lines come once per change of what
// they say, not once per round: a file that plays, pauses, plays again and ends.
TEST_F(RemotePlayerThreadTest, RoundLinesAreWrittenPerChangeNotPerPoll) {
    tsm::log::Capture capture;
    CLoopPlaybackSetting::Set(false);
    Queue(10, -1);
    link.timeline = [](uint32_t t, const std::string&) {
        return std::string(t < 4000 ? "PLAYING" : t < 6000 ? "PAUSED_PLAYBACK" : t < 9000 ? "PLAYING" : "STOPPED");
    };
    Start();
    PlayQueue();
    ASSERT_TRUE(WaitUntil([&] { return !link.Pushes().empty(); }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return !player->IsActive(); }, 60000));
    EXPECT_GT(clock.now.load(), 9000u);
    // Playing, paused, playing, stopped; then the end of the queue.
    const int rounds = capture.Count(tsm::log::INFO, "CS: ");
    EXPECT_GE(rounds, 3);
    EXPECT_LE(rounds, 6);
    EXPECT_LE(capture.Count(tsm::log::INFO, "Waiting to start the queue"), 3);
}

// Looping by the setting, also for a queue of one entry; the lowest FileOrder first.
TEST_F(RemotePlayerThreadTest, LoopingWrapsTheQueueOrEndsIt) {
    for (const bool loop : {true, false}) {
        for (const int entries : {1, 3}) {
            SCOPED_TRACE(std::string(loop ? "loop on, " : "loop off, ") + std::to_string(entries) + " entries");
            SetUp();
            std::vector<long long> ids;
            for (int i = 0; i < entries; ++i) ids.push_back(Queue(10, 1));
            // Queue positions 30, 20, 10...: the last file added plays first.
            for (int i = 0; i < entries; ++i) db->SetRemotePlayerFileOrder(ids[i], deviceID, 30 - 10 * i);
            CLoopPlaybackSetting::Set(loop);
            Start();
            PlayQueue();
            const size_t expected = static_cast<size_t>(entries) + (loop ? 1 : 0);
            ASSERT_TRUE(WaitUntil([&] { return link.Pushes().size() >= expected; }, 120000));
            if (!loop) {
                ASSERT_TRUE(Idle());
                EXPECT_EQ(player->GetCurrentFileID(), 0);
                EXPECT_EQ(link.Pushes().size(), expected);
            }
            const auto pushes = link.Pushes();
            EXPECT_EQ(pushes[0].uri, Uri(ids.back()));
            EXPECT_EQ(pushes[static_cast<size_t>(entries) - 1].uri, Uri(ids.front()));
            if (loop) {
                EXPECT_EQ(pushes[static_cast<size_t>(entries)].uri, Uri(ids.back()));
            }
            TearDown();
        }
    }
}

// A file sent straight to the renderer (no queue) plays to its end and nothing follows.
TEST_F(RemotePlayerThreadTest, AFilePlayedOutsideTheQueueIsNotFollowed) {
    const long long queued = Queue(10, 1);
    const long long single = Queue(10, 1);
    Start();
    std::unique_ptr<CDBItemFile> file;
    ASSERT_TRUE(db->GetItemFile(single, file));
    player->StartPlayback(*file);
    EXPECT_EQ(ui.playing, single);
    ASSERT_TRUE(Idle());
    clock.now += 60000;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(link.Pushes().size(), 1u);
    EXPECT_EQ(Status(single), 2);
    EXPECT_EQ(Status(queued), 0);
}

// What the user is told when the server, the object or a resource is missing.
TEST_F(RemotePlayerThreadTest, MissingServerObjectOrResourceIsReportedAndNothingPlays) {
    const long long known = Queue(11, 10);
    const long long unknown = Queue(11, 10);
    link.items.erase(unknown);
    const long long noResource = Queue(11, 10);
    link.items[noResource].uri.clear();
    Start();
    const struct {
        const char* name;
        long long file;
        bool server;
        const char* error;
    } cases[] = {{"no server of ours", known, false, "597/598"},
                 {"unknown object", unknown, true, "595/596"},
                 {"no resource", noResource, true, "593/594"}};
    size_t errors = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.serverRunning = c.server;
        std::unique_ptr<CDBItemFile> file;
        ASSERT_TRUE(db->GetItemFile(c.file, file));
        player->StartPlayback(*file);
        ASSERT_EQ(ui.Errors().size(), ++errors);
        EXPECT_EQ(ui.Errors().back(), c.error);
        EXPECT_EQ(player->GetCurrentFileID(), 0);
    }
    EXPECT_TRUE(link.Pushes().empty());
    // The object asked for names the file, its kind and the renderer's device.
    ASSERT_FALSE(link.browsed.empty());
    EXPECT_EQ(link.browsed.front(), "0I0I30I" + std::to_string(unknown) + "I11D" + std::to_string(deviceID));

    // Our server on another address of this machine is not ours; on the renderer's access address it is.
    link.serverRunning = true;
    std::unique_ptr<CDBDevice> stored;
    ASSERT_TRUE(config->GetDevice(deviceID, stored));
    stored->DeviceAccessIP = "10.0.0.5";
    ASSERT_TRUE(config->UpdateDevice(*stored));
    player->RequestStop();
    ASSERT_TRUE(player->WaitEnded(60000));
    Start();
    std::unique_ptr<CDBItemFile> file;
    ASSERT_TRUE(db->GetItemFile(known, file));
    player->StartPlayback(*file);
    EXPECT_EQ(ui.Errors().back(), "597/598");
    EXPECT_EQ(ui.Errors().size(), errors + 1);
}

// A renderer that never takes the URI plays nothing; an answer after its wait
// does not end the next one; a stop request ends a long wait at once.
TEST_F(RemotePlayerThreadTest, LateAnswersAndTimeOutsKeepActionsApart) {
    const long long id = Queue(10, 1);
    link.delays["Push"] = -1;
    Start(600);
    std::unique_ptr<CDBItemFile> file;
    ASSERT_TRUE(db->GetItemFile(id, file));
    player->StartPlayback(*file);
    EXPECT_EQ(player->GetCurrentFileID(), 0);
    EXPECT_FALSE(player->IsActive());
    EXPECT_EQ(link.Actions(), std::vector<std::string>{"Push"});

    // Pause answers (failing) 800 ms late, after its 600 ms wait and while the
    // Stop sent next waits (its own wait long); Stop answers after 2000 ms, well after
    // the late Pause answer even on a loaded machine: its wait must last that long and
    // see success, not the Pause's failure.
    tsm::log::Capture log;
    link.delays["Pause"] = 800;
    link.results["Pause"] = 701;
    link.delays["Stop"] = 2000;
    player->PausePlayback();
    EXPECT_EQ(log.Count(600, "Timeout while waiting for the device to pause"), 1);
    clock.actionWaitMs = CThreadRemotePlayer::kActionWaitMs;
    const auto sent = std::chrono::steady_clock::now();
    player->StopPlayback();
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(took, std::chrono::milliseconds(1980));
    // The Pause's answer came and was dropped, not taken for the Stop's.
    EXPECT_TRUE(WaitUntil([&] { return log.Count(300, "Dropped a late answer: 701") == 1; }, 60000));
    EXPECT_EQ(log.Count(600, "Timeout while waiting for the device to stop"), 0);
    EXPECT_EQ(log.Count(600, "Failed to stop device"), 0);
    EXPECT_EQ(log.Count(600, "Failed to pause device"), 0);

    // The thread itself waits for a renderer that never answers; a stop request ends it.
    link.Drain();
    player.reset();
    link.delays["Push"] = -1;
    Start(CThreadRemotePlayer::kActionWaitMs);
    std::thread user([&] { PlayQueue(); });
    ASSERT_TRUE(WaitUntil([&] { return link.Actions().size() >= 4; }, 60000));
    const auto asked = std::chrono::steady_clock::now();
    player->RequestStop();
    user.join();
    EXPECT_TRUE(player->WaitEnded(60000));
    // Far less than the 30 s wait it ended, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
}

// The interface asks and goes on: its commands run on the thread in the order
// asked, while the thread tells what it waits for, also that no answer came.
TEST_F(RemotePlayerThreadTest, AskedCommandsRunOnTheThreadAndShowTheirProgress) {
    using P = CThreadRemotePlayer;
    const long long id = Queue(10, 1);
    link.delays["Push"] = -1;
    Start(5000);
    player->SetPlayingQueue(true);
    player->Ask(P::Request::PlayNext, id);
    player->Ask(P::Request::Pause);
    // Asking waited for nothing: the file's URI has not even timed out yet.
    const std::vector<int> atOnce = ui.Progress();
    EXPECT_EQ(std::count(atOnce.begin(), atOnce.end(), P::kNoAnswer), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::string> actions = link.Actions();
            return !actions.empty() && actions.back() == "Pause";
        },
        60000));
    const std::vector<std::string> actions = link.Actions();
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "Push"), 1);
    ASSERT_TRUE(WaitUntil([&] { return !ui.Progress().empty() && ui.Progress().back() == P::kNoProgress; }, 60000));
    // The file's URI went out and never came back; the pause was waited for and answered.
    const std::vector<int> shown = ui.Progress();
    const auto sending = std::find(shown.begin(), shown.end(), P::kSendingFile);
    ASSERT_NE(sending, shown.end());
    ASSERT_NE(sending + 1, shown.end());
    EXPECT_EQ(*(sending + 1), P::kNoAnswer);
    EXPECT_NE(std::find(sending, shown.end(), P::kWaitingForRenderer), shown.end());
    // The thread's own record of it says the same, to be read after the interface moved on.
    const std::vector<P::Progress> kept = player->GetProgressShown();
    EXPECT_EQ(std::vector<int>(kept.begin(), kept.end()),
              std::vector<int>(shown.end() - std::min(shown.size(), P::kProgressKept), shown.end()));
    EXPECT_EQ(player->GetCurrentFileID(), 0);

    // A renderer that answers nothing does not collect every click made meanwhile.
    link.delays["Pause"] = -1;
    player->Ask(P::Request::Pause);
    ASSERT_TRUE(WaitUntil([&] { return link.Actions().size() == actions.size() + 1; }, 60000));
    tsm::log::Capture log;
    for (size_t i = 0; i < P::kMaxWaitingRequests + 4; ++i) player->Ask(P::Request::Pause);
    EXPECT_EQ(log.Count(500, "Dropped a command"), 4);
}

// Binding: by UUID, or by address for a row without one (the UUID written back);
// a renderer that is not there; mute that cannot be read.
TEST_F(RemotePlayerThreadTest, BindsTheRendererByUUIDOrAddress) {
    CDBDevice byAddress;
    byAddress.IPAddress = "192.168.0.2";
    const long long second = config->AddDevice(byAddress);
    CDBDevice gone;
    gone.DeviceUUID = "not-on-the-network";
    const long long third = config->AddDevice(gone);

    CThreadRemotePlayer bound(second, &link, &ui);
    ASSERT_EQ(bound.StartPlayer(), 0);
    EXPECT_EQ(bound.GetRendererUUID(), kRendererUUID);
    std::unique_ptr<CDBDevice> row;
    ASSERT_TRUE(config->GetDevice(second, row));
    EXPECT_EQ(row->DeviceUUID, kRendererUUID);

    CThreadRemotePlayer missing(third, &link, &ui);
    EXPECT_EQ(missing.StartPlayer(), -1);
    EXPECT_EQ(ui.Errors(), std::vector<std::string>{"599/600"});
    CThreadRemotePlayer noRow(9999, &link, &ui);
    EXPECT_EQ(noRow.StartPlayer(), -1);
    EXPECT_TRUE(noRow.WaitEnded(0));

    link.hasMute = false;
    EXPECT_FALSE(bound.IsMuted());
    EXPECT_FALSE(bound.IsMuteReadable());
    bound.RequestStop();
    EXPECT_TRUE(bound.WaitEnded(60000));
}

}  // namespace
}  // namespace tsm::test
