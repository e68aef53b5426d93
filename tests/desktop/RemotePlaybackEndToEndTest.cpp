// Playing a library queue on a real renderer: our server program runs in the
// test's network on a library of two short clips; gmediarender runs in a peer
// network; the desktop's control point, media controller and remote-player pane
// run in this process on the same data folder. The renderer must fetch both
// clips from our server, one after the other, and stop when told. Before a
// player pushes an item it browses it on our server: the resources it reads
// must be the ones the server advertises, and must serve the file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTableView>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "DesktopTestSupport.h"
#include "ModelTester.h"
#include "RemotePlaybackRows.h"
#include "RendererSubscriptions.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRemotePlayerFile.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Player/PostedRemotePlayerUi.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Remote/ControllerPlayerLink.h"
#include "desktop/Remote/DesktopUpnp.h"
#include "desktop/Remote/LoopPlaybackSetting.h"
#include "desktop/Remote/RemotePlayerMap.h"
#include "desktop/Remote/TSMMediaController.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "desktop/Report/PlayerRecord.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/DidlObject.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/UpnpEngine.h"
#include "server/ServerTestSupport.h"
#include "support/GeneratedMedia.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

// Both tests drive the real server as a child process and judge it from outside, through its
// printed output, the database files it shares with this process, and its HTTP answers. The clip
// folder is added before the server starts, and the control point is started only once the server
// has announced itself and its library rows are there. Nearly everything runs in its own process
// or thread, so progress is awaited by polling with a time limit. At the end the control point
// stops before the server is signalled, and the databases are released last.
constexpr const char* kRemotePlaybackUuid = "7c0ffee0-0000-4000-8000-0000000000e2";
constexpr const char* kRemotePlaybackGmediarender = "/usr/bin/gmediarender";

// A music folder of tone clips (file name, pitch) added to the library by the folder tool; "" on failure.
std::string AddMusicFolder(const TempDir& media, const std::vector<std::pair<std::string, int>>& clips) {
    // The name is appended without a separator, so the folder lies inside the temporary directory
    // only when Path() ends in a slash.
    const std::string folder = media.Path() + "Music";
    if (::mkdir(folder.c_str(), 0755) != 0) {
        // The fatal ASSERT macros return void and cannot be used in a function with a result. The
        // failure is recorded here instead, and the empty string lets the caller's own ASSERT end
        // the test.
        ADD_FAILURE() << "cannot make " << folder;
        return "";
    }
    for (const auto& [name, hertz] : clips) {
        if (!MakeToneClip(folder + "/" + name, hertz)) {
            ADD_FAILURE() << "ffmpeg made no " << name;
            return "";
        }
    }
    const ProcessResult add = RunProcess({TSM_ADD_FOLDER_TOOL, "--music", folder}, 60000);
    if (add.exitCode != 0) {
        ADD_FAILURE() << add.output;
        return "";
    }
    return folder;
}

TEST(RemotePlaybackEndToEnd, AQueueOfTwoClipsPlaysOnGmediarenderFromOurServer) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (::access(kRemotePlaybackGmediarender, X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    ::unsetenv("NOTIFY_SOCKET");
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    // Locals are destroyed in reverse order, so the data folder declared here outlives the server
    // process and the control point that work on it.
    DataDirScope data;
    TempDir media;
    // The names are chosen to sort: the ids are later read in path order, so clips[0] is "a
    // first.mp3" and clips[1] is "b second.mp3".
    ASSERT_FALSE(AddMusicFolder(media, {{"a first.mp3", 440}, {"b second.mp3", 660}}).empty());

    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();
    tsm::test::UseLibraryFolder(data.Path());
    // This is the function, not its result: each call through it queries the database again, which
    // the polling below depends on.
    const auto files = LibraryFileIds;
    ASSERT_TRUE(WaitUntil([&] { return files().size() == 2; }, 60000)) << server.Output();
    const std::vector<long long> clips = files();

    // The desktop's UPnP side in this process, on the same data folder.
    CDevices devices(false, std::string(TSM_SOURCE_DIR_DEFAULT) + "/data/TesmarinDevices.tsmx");
    // The engine is declared before the desktop's UPnP object, which takes its task manager, and
    // so is destroyed after it. The control point is added before the engine starts.
    upnp::UpnpEngine engine;
    CDesktopUpnp upnp(&devices, engine.GetTaskManager(), [] {});
    ASSERT_EQ(engine.AddCtrlPoint(upnp.ControlPoint()), kResultSuccess);
    ASSERT_EQ(engine.Start(), kResultSuccess);
    // The fixed UUID is what the database row, the controller's device list and the transport
    // state query are matched by further down.
    PeerProcess renderer(peer.Exec({kRemotePlaybackGmediarender, "-I", peer.PeerInterface(), "-u", kRemotePlaybackUuid,
                                    "-f", "Kitchen", "--gstout-audiosink=fakesink", "--gstout-videosink=fakesink"}));
    ASSERT_TRUE(renderer.Started());
    CDBConfig* config = CDBConfig::GetDB(false, false);
    std::unique_ptr<CDBDevice> row;
    // The row's ID, set by the database, is needed for the queue entries and for the request paths
    // expected in the server's log.
    ASSERT_TRUE(WaitUntil([&] { return config->GetDeviceByUUID(kRemotePlaybackUuid, row) && row; }, 60000))
        << renderer.Output();
    // The player browses each item on our server before pushing it, so the controller has to know
    // the server before playback starts.
    ASSERT_TRUE(WaitUntil([&] { return !upnp.Controller()->GetMediaServers().empty(); }, 60000)) << server.Output();
    // The server program records the renderer too: the row can come before the desktop's controller knows it.
    std::shared_ptr<upnp::DeviceData> listed;
    // The list is fetched anew at each poll, and the shared pointer keeps the found device alive
    // after that list is gone.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::vector<CTSMMediaController::Device> renderers;
            upnp.Controller()->GetRenderers(renderers);
            for (const auto& each : renderers)
                if (each->GetUUID() == kRemotePlaybackUuid) listed = each;
            return listed != nullptr;
        },
        30000));
    // A renderer sends its state changes to subscribers only, so playback waits until the
    // subscriptions stand.
    ASSERT_TRUE(WaitUntil([&] { return SubscribedToEveryService(*upnp.ControlPoint(), *listed); }, 60000))
        << renderer.Output();
    // The clips end quickly on a sink that keeps no time: the next follows a second after.
    row->ImagePlaybackInterval = 1000;
    // The player is created from the device's id alone, so the interval has to be in the database,
    // not just in this copy of the row.
    ASSERT_TRUE(config->UpdateDevice(*row));
    // The next order number is asked for after the previous clip was added, so the second clip
    // gets the later place in the queue.
    for (long long clip : clips)
        CDB::GetDB(false)->AddRemotePlayerFile(clip, row->ID, CDB::GetDB(false)->GetNextRemotePlayerFileOrder(row->ID));

    // The remote-player pane over the desktop's link: Start Playback on the listed renderer.
    EnsureApplication();
    CControllerPlayerLink link([&] { return upnp.Controller(); });
    CRemotePlayerMap players;
    // The hooks capture the link and the player map by reference. Both are declared outside the
    // pane's block, so they outlive the pane that calls them.
    CTesmarinMediaPlayerDevicesView::Hooks hooks;
    hooks.link = [&] { return &link; };
    hooks.players = [&] { return &players; };
    hooks.makePlayer = [&](long long id) {
        return std::make_unique<CThreadRemotePlayer>(id, &link, &CPostedRemotePlayerUi::Instance());
    };
    // With looping on, the queue would wrap after the second clip and start the first again, which
    // would upset the status checks below.
    CLoopPlaybackSetting::Set(false);
    {
        CTesmarinMediaPlayerFrame pane(hooks);
        CPostedRemotePlayerUi::Instance().ShowIn(pane.Devices(), pane.Queue());
        CheckModel(pane.Devices()->Model());
        CheckModel(pane.Queue()->Model());
        ASSERT_EQ(pane.Devices()->Model().rowCount(), 1);
        // The queue view follows the selected device; without this selection it would have no
        // renderer whose two entries it could show.
        pane.Devices()->Table()->selectRow(0);
        ASSERT_EQ(pane.Queue()->GetRowCount(), 2);
        // Reads the status the pane shows, while QueueEntryStatus reads the database. Checking
        // both proves that the view keeps up with the stored row.
        auto green = [&](int row) { return pane.Queue()->Model().Entry(row)->GetStatus() == 2; };
        pane.Devices()->Start();
        // This wait also runs the Qt event loop, because updates posted from the player's thread
        // reach the views only while events are processed.
        EXPECT_TRUE(ProcessEventsUntil([&] { return QueueEntryStatus(clips[0], row->ID) == 2 && green(0); }, 60000))
            << renderer.Output();
        EXPECT_TRUE(ProcessEventsUntil([&] { return QueueEntryStatus(clips[1], row->ID) == 2 && green(1); }, 60000))
            << renderer.Output();
        // No further wait here: once the second entry stands at 2, the first must already be back
        // at 0, so two entries are not marked at once.
        EXPECT_EQ(QueueEntryStatus(clips[0], row->ID), 0);
        EXPECT_FALSE(green(0));
        pane.Devices()->Stop();
        std::string state;
        // The renderer itself is asked, not the pane, and 0 means the query succeeded. The last
        // state read stays in the string for the failure message.
        EXPECT_TRUE(WaitUntil(
            [&] { return upnp.Controller()->GetTransportState(kRemotePlaybackUuid, state) == 0 && state == "STOPPED"; },
            10000))
            << state;
    }
    // The pane is gone, but player threads may still run and use the link and the controller. They
    // are asked to stop and then joined while both still exist.
    players.RequestStopAll();
    EXPECT_TRUE(players.JoinAll(60000));
    CLoopPlaybackSetting::Set(true);
    // The renderer fetched both clips from our server, in queue order.
    const std::string log = server.Output();
    // Holds the log offset of the first request for each clip. For file 5 on device row 3 the text
    // sought is "GET /0I0I30I5I10D3 from " and the peer's address, where 10 is the file's kind.
    // The address shows that the renderer fetched the clip, not this process.
    std::vector<size_t> fetched;
    for (long long clip : clips)
        fetched.push_back(log.find("GET /0I0I30I" + std::to_string(clip) + "I10D" + std::to_string(row->ID) + " from " +
                                   peer.PeerAddress()));
    ASSERT_NE(fetched[0], std::string::npos) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    // Needed before the comparison: a missing line gives npos, the largest size_t, and the first
    // offset would then count as smaller and pass.
    ASSERT_NE(fetched[1], std::string::npos);
    EXPECT_LT(fetched[0], fetched[1]);
    // One Devices row for the renderer, though both programs meet it.
    std::vector<std::unique_ptr<CDBDevice>> rows;
    config->GetDevices(rows);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const auto& each) { return each->DeviceUUID == kRemotePlaybackUuid; }),
              1);

    renderer.Stop();
    engine.Stop();
    server.Signal(SIGTERM);
    const int exitCode = server.Wait(20000);
    // Read after the server has ended, so that its last lines are included. The failure message
    // shows at most the final 3000 characters.
    const std::string end = server.Output();
    EXPECT_EQ(exitCode, 0) << end.substr(end.size() > 3000 ? end.size() - 3000 : 0);
    // Both databases are reached through static calls and would outlast this test, so they are
    // released while the data folder still exists.
    CDB::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
}

// The DIDL-Lite of a Browse answer as the server sent it: the Result element unescaped once.
std::string ResultDidl(const std::string& soap) {
    const size_t open = soap.find("<Result>");
    const size_t close = soap.find("</Result>");
    // An answer without a Result, such as a SOAP fault, gives an empty string. That yields no
    // resources, and the caller's count check fails.
    if (open == std::string::npos || close == std::string::npos || close < open) return "";
    // The 8 is the length of the opening tag. For "<Result>ab</Result>" open is 0 and close is 10,
    // so 2 characters are taken from position 8.
    std::string text = soap.substr(open + 8, close - open - 8);
    std::string didl;
    // A single pass from left to right undoes exactly one level of escaping: "&amp;lt;" becomes
    // "&lt;" and not "<", because replaced text is not looked at again. Ampersands inside the URIs
    // therefore stay escaped.
    for (size_t i = 0; i < text.size(); ++i) {
        static const std::pair<const char*, char> kEntities[] = {
            {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
        bool replaced = false;
        for (const auto& [entity, character] : kEntities) {
            if (text.compare(i, std::strlen(entity), entity) == 0) {
                didl += character;
                // One less than the entity's length, since the loop's own increment takes the last
                // step: "&lt;" found at 10 moves i to 13, and the next round starts at 14.
                i += std::strlen(entity) - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced) didl += text[i];
    }
    return didl;
}

// One res element as plain text, kept unparsed so that it can be compared with what the controller
// made of the same element.
struct AdvertisedResource {
    std::string uri;  // still XML-escaped
    std::string protocolInfo;
};

// Collects the res elements in document order, which the comparison by index needs. The word
// boundary keeps longer names such as "<result" from matching. An attribute value holding a raw
// ">" would cut the match short.
std::vector<AdvertisedResource> Resources(const std::string& didl) {
    std::vector<AdvertisedResource> found;
    const std::regex res("<res\\b([^>]*)>([^<]*)</res>");
    const std::regex protocol("protocolInfo=\"([^\"]*)\"");
    for (auto each = std::sregex_iterator(didl.begin(), didl.end(), res); each != std::sregex_iterator(); ++each) {
        const std::string attributes = (*each)[1].str();
        std::smatch info;
        std::regex_search(attributes, info, protocol);
        // Without a protocolInfo attribute the match is empty and its size is 0, so the field
        // becomes "" and the resource still counts.
        found.push_back({(*each)[2].str(), info.size() > 1 ? info[1].str() : ""});
    }
    return found;
}

// Turns "x=1&y=2" into "x=1&amp;y=2". Only ampersands are escaped, so the comparison suits URIs
// without angle brackets or quotes.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

TEST(RemotePlaybackEndToEnd, BrowsingAnItemOfOurServerGivesTheResourcesItAdvertises) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    // The server serves the network's interfaces, not loopback: give it one.
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    DataDirScope data;
    TempDir media;
    const std::string folder = AddMusicFolder(media, {{"tone.mp3", 440}});
    ASSERT_FALSE(folder.empty());
    const std::string clip = folder + "/tone.mp3";

    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();
    tsm::test::UseLibraryFolder(data.Path());
    std::unique_ptr<CDBItemFile> file;
    // A row alone is not enough: the wait lasts until the file's duration is known, since the
    // duration of its resource is checked below.
    ASSERT_TRUE(
        WaitUntil([&] { return CDB::GetDB(false)->GetItemFile(clip, file) && file && file->Duration > 0; }, 30000))
        << server.Output();

    CDevices devices(false, std::string(TSM_SOURCE_DIR_DEFAULT) + "/data/TesmarinDevices.tsmx");
    upnp::UpnpEngine engine;
    CDesktopUpnp upnp(&devices, engine.GetTaskManager(), [] {});
    ASSERT_EQ(engine.AddCtrlPoint(upnp.ControlPoint()), kResultSuccess);
    ASSERT_EQ(engine.Start(), kResultSuccess);
    std::vector<CTSMMediaController::Device> servers;
    // The list is assigned inside the condition, so the one that ended the wait is the one used
    // afterwards.
    ASSERT_TRUE(WaitUntil([&] { return !(servers = upnp.Controller()->GetMediaServers()).empty(); }, 60000))
        << server.Output();

    // The id the remote player browses for a music file of the library.
    const std::string objectId = CDBObjectID("0I0I30").BuildItemID(*file, file->Type, 0);
    upnp::MediaObject* object = upnp.Controller()->DoBrowse(servers[0], objectId);
    ASSERT_NE(object, nullptr) << server.Output();
    EXPECT_EQ(object->objectId, objectId);
    // Searching backwards from position 0 is a test for a prefix, so subclasses such as
    // object.item.audioItem.musicTrack pass too.
    EXPECT_EQ(object->objectClass.type.rfind("object.item.audioItem", 0), 0u) << object->objectClass.type;
    ASSERT_FALSE(object->resources.empty());
    const std::vector<upnp::MediaItemResource> read = object->resources;
    // The colon after the address leaves the port open, yet keeps an address ending in .1 from
    // matching one that ends in .10.
    EXPECT_EQ(read[0].uri.rfind("http://" + peer.LocalAddress() + ":", 0), 0u) << read[0].uri;
    EXPECT_EQ(read[0].protocolInfo.protocol, "http-get");
    EXPECT_EQ(read[0].protocolInfo.mime, "audio/mpeg");
    EXPECT_EQ(read[0].duration, 3u);

    // The server's own answer to the same Browse, fetched apart: the same resources, in order.
    upnp::Service* directory = servers[0]->FindServiceByType("urn:schemas-upnp-org:service:ContentDirectory:1");
    ASSERT_NE(directory, nullptr);
    // BrowseMetadata asks for the object itself instead of its children, and the filter "*" for
    // all its properties. The id goes in unescaped, which works because it is made of digits and
    // letters.
    const std::string body =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
        "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>" +
        objectId +
        "</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag><Filter>*</Filter><StartingIndex>0</StartingIndex>"
        "<RequestedCount>0</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>";
    // The request carries the default user agent of our UPnP code, so the server sees the same
    // kind of client as in the controller's Browse. Curl's limit of 10 seconds lies within the 15
    // given to the process, so curl can end by itself.
    const ProcessResult soap =
        RunProcess({"curl", "-s", "--max-time", "10", "-A", upnp::UpnpConstants::Instance().GetDefaultUserAgent(), "-H",
                    "Content-Type: text/xml; charset=\"utf-8\"", "-H",
                    "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"", "--data-binary", body,
                    directory->GetControlURL()},
                   15000);
    // Without its fail option curl also exits with 0 on an HTTP error, so this proves only that an
    // answer came. The count of resources below catches an error answer.
    ASSERT_EQ(soap.exitCode, 0) << soap.output;
    const std::vector<AdvertisedResource> advertised = Resources(ResultDidl(soap.output));
    ASSERT_EQ(advertised.size(), read.size()) << soap.output;
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        // The controller hands out the URI unescaped while the text from the server still has its
        // escapes, so ours is escaped again before comparing.
        EXPECT_EQ(XmlEscaped(read[i].uri), advertised[i].uri);
        EXPECT_EQ(read[i].protocolInfo.ToString(), advertised[i].protocolInfo);
    }

    // The first resource serves the clip itself.
    const ProcessResult fetched = RunProcess(
        {"curl", "-s", "--max-time", "10", "-o", "/dev/null", "-w", "%{http_code} %{size_download}", read[0].uri},
        15000);
    // The body is discarded, so the output is just the status and the byte count, "200 5000" for a
    // file of 5000 bytes. This compares the size and not the content.
    EXPECT_EQ(fetched.output, "200 " + std::to_string(std::filesystem::file_size(clip))) << read[0].uri;

    engine.Stop();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60000), 0);
    CDB::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
}

}  // namespace
}  // namespace tsm::test
