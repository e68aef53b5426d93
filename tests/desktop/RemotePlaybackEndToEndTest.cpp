// Playing a library queue on a real renderer: our server program runs in the
// test's network on a library of two short clips; gmediarender runs in a peer
// network; the desktop's control point, media controller and remote-player pane
// run in this process on the same data folder. The renderer must fetch both
// clips from our server, one after the other, and stop when told.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <QTableView>

#include "DesktopTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRemotePlayerFile.h"
#include "core/Database/Sql/DBStatement.h"
#include "desktop/App/RemotePlayerMap.h"
#include "desktop/App/ThreadRemotePlayer.h"
#include "desktop/Player/PostedRemotePlayerUi.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Report/PlayerRecord.h"
#include "desktop/Remote/ControllerPlayerLink.h"
#include "desktop/Remote/DesktopUpnp.h"
#include "desktop/Remote/LoopPlaybackSetting.h"
#include "desktop/Remote/TSMMediaController.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/UpnpEngine.h"
#include "server/ServerTestSupport.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

constexpr const char* kUuid = "7c0ffee0-0000-4000-8000-0000000000e2";
constexpr const char* kGmediarender = "/usr/bin/gmediarender";

bool MakeClip(const std::string& path, int hertz) {
    return RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                       "sine=frequency=" + std::to_string(hertz) + ":duration=3", "-ac", "2", "-ar", "44100", "-b:a", "128k",
                       path},
                      30000)
               .exitCode == 0;
}

int Status(long long fileID, long long deviceID) {
    std::list<std::unique_ptr<CDBRemotePlayerFile>> entries;
    CDB::GetDB(false)->GetRemotePlayerFiles(deviceID, entries);
    for (const auto& entry : entries)
        if (entry->FileID == fileID) return entry->FileStatus;
    return -1;
}

TEST(RemotePlaybackEndToEnd, AQueueOfTwoClipsPlaysOnGmediarenderFromOurServer) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (::access(kGmediarender, X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    ::unsetenv("NOTIFY_SOCKET");
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    DataDirScope data;
    TempDir media;
    const std::string folder = media.Path() + "Music";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(MakeClip(folder + "/a first.mp3", 440));
    ASSERT_TRUE(MakeClip(folder + "/b second.mp3", 660));
    const ProcessResult add = RunProcess({TSM_ADD_FOLDER_TOOL, "--music", folder}, 60000);
    ASSERT_EQ(add.exitCode, 0) << add.output;

    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 30000)) << server.Output();
    CDBBase::s_PathToDBs = data.Path();
    auto files = [] {
        std::vector<long long> ids;
        tsm::db::Statement rows(CDB::GetDB(false)->GetConnection(), "SELECT ID FROM Files ORDER BY Path");
        while (rows.StepRow()) ids.push_back(rows.Int64(0));
        return ids;
    };
    ASSERT_TRUE(WaitUntil([&] { return files().size() == 2; }, 30000)) << server.Output();
    const std::vector<long long> clips = files();

    // The desktop's UPnP side in this process, on the same data folder.
    CDevices devices(false, std::string(TSM_SOURCE_DIR_DEFAULT) + "/data/TesmarinDevices.tsmx");
    upnp::UpnpEngine engine;
    CDesktopUpnp upnp(&devices, engine.GetTaskManager(), [] {});
    ASSERT_EQ(engine.AddCtrlPoint(upnp.ControlPoint()), kResultSuccess);
    ASSERT_EQ(engine.Start(), kResultSuccess);
    PeerProcess renderer(peer.Exec({kGmediarender, "-I", peer.PeerInterface(), "-u", kUuid, "-f", "Kitchen",
                                    "--gstout-audiosink=fakesink", "--gstout-videosink=fakesink"}));
    ASSERT_TRUE(renderer.Started());
    CDBConfig* config = CDBConfig::GetDB(false, false);
    std::unique_ptr<CDBDevice> row;
    ASSERT_TRUE(WaitUntil([&] { return config->GetDeviceByUUID(kUuid, row) && row; }, 30000)) << renderer.Output();
    ASSERT_TRUE(WaitUntil([&] { return !upnp.Controller()->GetMediaServers().empty(); }, 30000)) << server.Output();
    // The server program records the renderer too: the row can come before the desktop's controller knows it.
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<CTSMMediaController::Device> renderers;
        upnp.Controller()->GetRenderers(renderers);
        return std::any_of(renderers.begin(), renderers.end(), [](const auto& each) { return each->GetUUID() == kUuid; });
    }, 30000));
    // The clips end quickly on a sink that keeps no time: the next follows a second after.
    row->ImagePlaybackInterval = 1000;
    ASSERT_TRUE(config->UpdateDevice(*row));
    for (long long clip : clips)
        CDB::GetDB(false)->AddRemotePlayerFile(clip, row->ID, CDB::GetDB(false)->GetNextRemotePlayerFileOrder(row->ID));

    // The remote-player pane over the desktop's link: Start Playback on the listed renderer.
    EnsureApplication();
    CControllerPlayerLink link([&] { return upnp.Controller(); });
    CRemotePlayerMap players;
    CTesmarinMediaPlayerDevicesView::Hooks hooks;
    hooks.link = [&] { return &link; };
    hooks.players = [&] { return &players; };
    hooks.makePlayer = [&](long long id) {
        return std::make_unique<CThreadRemotePlayer>(id, &link, &CPostedRemotePlayerUi::Instance());
    };
    CLoopPlaybackSetting::Set(false);
    {
        CTesmarinMediaPlayerFrame pane(hooks);
        ASSERT_EQ(pane.Devices()->Model().rowCount(), 1);
        pane.Devices()->Table()->selectRow(0);
        ASSERT_EQ(pane.Queue()->GetRowCount(), 2);
        auto green = [&](int row) { return pane.Queue()->Model().Entry(row)->GetStatus() == 2; };
        pane.Devices()->RunCommand(32891);
        EXPECT_TRUE(ProcessEventsUntil([&] { return Status(clips[0], row->ID) == 2 && green(0); }, 10000))
            << renderer.Output();
        EXPECT_TRUE(ProcessEventsUntil([&] { return Status(clips[1], row->ID) == 2 && green(1); }, 30000))
            << renderer.Output();
        EXPECT_EQ(Status(clips[0], row->ID), 0);
        EXPECT_FALSE(green(0));
        pane.Devices()->RunCommand(32863);
        std::string state;
        EXPECT_TRUE(WaitUntil([&] { return upnp.Controller()->GetTransportState(kUuid, state) == 0 && state == "STOPPED"; },
                              10000))
            << state;
    }
    players.RequestStopAll();
    EXPECT_TRUE(players.JoinAll(2000));
    CLoopPlaybackSetting::Set(true);
    // The renderer fetched both clips from our server, in queue order.
    const std::string log = server.Output();
    std::vector<size_t> fetched;
    for (long long clip : clips)
        fetched.push_back(log.find("GET /0I0I30I" + std::to_string(clip) + "I10D" + std::to_string(row->ID) +
                                   " from " + peer.PeerAddress()));
    ASSERT_NE(fetched[0], std::string::npos) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    ASSERT_NE(fetched[1], std::string::npos);
    EXPECT_LT(fetched[0], fetched[1]);
    // One Devices row for the renderer, though both programs meet it.
    std::vector<std::unique_ptr<CDBDevice>> rows;
    config->GetDevices(rows);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& each) { return each->DeviceUUID == kUuid; }), 1);

    renderer.Stop();
    engine.Stop();
    server.Signal(SIGTERM);
    const int exitCode = server.Wait(20000);
    const std::string end = server.Output();
    EXPECT_EQ(exitCode, 0) << end.substr(end.size() > 3000 ? end.size() - 3000 : 0);
    CDB::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
}

}  // namespace
}  // namespace tsm::test
