// The desktop's media controller against the UPnP layer's toy devices on
// loopback, in a private network: which renderers it keeps, the Devices rows it
// makes, the actions it sends and their answers, resource choice and browsing.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "WaitingSink.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Devices/Device.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Remote/ActionResultSink.h"
#include "desktop/Remote/DBCtrlPoint.h"
#include "desktop/Remote/TSMMediaController.h"
#include "mediaserver/TSMMediaItem.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/DidlWriter.h"
#include "platform/upnp/ProtocolInfoMatch.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/ToyDevices.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

// Two definitions with different ways to be chosen: "0" has no Identity pattern, while "toyav"
// asks for a model that is exactly "Toy AV". The first test leans on both: the player's row gets
// "toyav", and the renderer with an empty model name falls to "0".
const char* const kDevicesFile =
    R"(<TSM><Version>1</Version><Transcoders/><MimeTypes/><FileExtensions/><Formats/><Devices>
  <Device ID="0"><Description manufacturer="Generic" model="renderer"/></Device>
  <Device ID="toyav"><Description manufacturer="Toy" model="AV"><Identity model="^Toy AV$"/></Description></Device>
</Devices></TSM>)";

// The length is given because the data holds zero bytes. Built from the pointer alone, the string
// would end before the first of them, after 8 bytes instead of 70.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\xfc\xcf\xc0"
    "\x50\x0f\x00\x04\x85\x01\x80\x84\xa9\x8c\x21\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

// The UUIDs are the keys that Renderer and Row search by. kPlayer is also the one whose state the
// callback in StartController reads, so a test that checks m_Told has to host its toy under this
// UUID.
constexpr const char* kPlayer = "7c0ffee0-0000-4000-8000-000000000a01";
constexpr const char* kNoTransport = "7c0ffee0-0000-4000-8000-000000000a02";
constexpr const char* kNameless = "7c0ffee0-0000-4000-8000-000000000a03";
constexpr const char* kKnown = "7c0ffee0-0000-4000-8000-000000000a04";

// The tests share one order: add toy devices to m_DeviceHosts, start it, call StartController,
// then wait with WaitUntil until the controller lists what it found. Discovery runs in the
// background, so a lookup straight after StartController may still find nothing.
class TSMMediaControllerTest : public ::testing::Test {
protected:
    // The library folder is set before the first GetDB call, so that the databases are opened
    // below this test's own temporary folder.
    void SetUp() override {
        tsm::test::UseLibraryFolder(m_Data.Path());
        ASSERT_NE(CDBConfig::GetDB(false, true)->GetConnection(), nullptr);
        ASSERT_NE(CDB::GetDB(false)->GetConnection(), nullptr);
        const std::string path = m_Data.Path() + "devices.tsmx";
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before CDevices reads it.
        std::ofstream(path) << kDevicesFile;
        m_Devices = std::make_unique<CDevices>(false, path);
        ASSERT_TRUE(m_Devices->IsLoaded());
    }
    void StartController() {
        m_ControlPoint = std::make_shared<CDBCtrlPoint>();
        // The controller borrows the definitions and the task manager by plain pointer. The lambda
        // only counts what is posted, which lets a test see that something was posted without
        // running it.
        m_Controller = std::make_unique<CTSMMediaController>(
            m_ControlPoint, m_Devices.get(), [this] { ++m_Posted; }, &m_Client.GetTaskManager());
        // Gives every renderer the same MAC address and counts the calls, so that a test can check
        // for which renderers a lookup was made.
        m_Controller->SetMacLookup([this](const std::string&, const std::string&) {
            ++m_MacLookups;
            return std::string("02:00:00:00:00:01");
        });
        // What a renderer's state event lets the one told read at that moment.
        m_Controller->SetRendererStateChanged([this] {
            std::string state;
            unsigned mute = 9;
            m_Controller->GetTransportState(kPlayer, state);
            const bool muteKnown = m_Controller->GetMuteState(kPlayer, mute) == kResultSuccess;
            std::lock_guard<std::mutex> lock(m_ToldLock);
            // Builds a text such as "PAUSED_PLAYBACK/1", or "PLAYING/?" as long as the mute state
            // can't be read. The lock is taken after both controller calls, so m_ToldLock is never
            // held while the controller runs.
            m_Told.push_back(state + "/" + (muteKnown ? std::to_string(mute) : "?"));
        });
        // The callbacks and this listener are in place before the client starts; an event arriving
        // earlier would be missed, and the waits on m_Told and m_ConnectionEvents could run out.
        m_ControlPoint->AddListener(&m_Events);
        ASSERT_EQ(m_Client.AddCtrlPoint(m_ControlPoint), kResultSuccess);
        ASSERT_EQ(m_Client.Start(), kResultSuccess);
    }
    // Counts the ConnectionManager events that reach the control point.
    class EventCounter : public upnp::CtrlPointListener {
    public:
        // Keeps a reference to the count, so the count must outlive the listener. The fixture
        // declares m_ConnectionEvents before m_Events for that reason.
        explicit EventCounter(std::atomic<int>& count) : m_Count(count) {}
        int OnDeviceAdded(std::shared_ptr<upnp::DeviceData>) override { return 0; }
        int OnDeviceRemoved(std::shared_ptr<upnp::DeviceData>) override { return 0; }
        int OnActionResponse(int, std::shared_ptr<upnp::Action>, void*) override { return 0; }
        int OnEventNotify(upnp::Service* service, const std::vector<upnp::StateVariable>&) override {
            if (service->GetServiceID() == "urn:upnp-org:serviceId:ConnectionManager") ++m_Count;
            return 0;
        }

    private:
        std::atomic<int>& m_Count;
    };
    // The engines stop before the controller goes, so that no network callback reaches a destroyed
    // object, and the databases are released last because the controller works on them. The first
    // test has stopped m_Client already, so Stop runs a second time there.
    void TearDown() override {
        m_Client.Stop();
        m_DeviceHosts.Stop();
        m_Controller.reset();
        CDB::ReleaseDB(true);
        CDBConfig::ReleaseDB(true);
    }
    // Asks the controller for its current list at each call and returns null when the UUID is not
    // in it, which makes it usable as a wait condition. It needs StartController to have run, as
    // m_Controller is null before that.
    std::shared_ptr<upnp::DeviceData> Renderer(const std::string& uuid) {
        std::vector<CTSMMediaController::Device> renderers;
        m_Controller->GetRenderers(renderers);
        for (const auto& each : renderers)
            if (each->GetUUID() == uuid) return each;
        return nullptr;
    }
    // Reads the row from the database anew each time, so that a wait sees what the controller has
    // written meanwhile. The result is null when no row was filled in.
    static std::unique_ptr<CDBDevice> Row(const std::string& uuid) {
        std::unique_ptr<CDBDevice> row;
        CDBConfig::GetDB(false, false)->GetDeviceByUUID(uuid, row);
        return row;
    }
    // Returns -1 when the query gives no row, so that a failed statement can't be taken for a
    // count of 0.
    static int Count(const char* sql) {
        tsm::db::Statement count(CDB::GetDB(false)->GetConnection(), sql);
        return count.StepRow() ? count.Int(0) : -1;
    }

    DataDirScope m_Data;
    // The controller holds a plain pointer to this, so it has to stay until TearDown has reset
    // m_Controller.
    std::unique_ptr<CDevices> m_Devices;
    // The toys and the control point run in separate engines, so they have to find each other over
    // the loopback network instead of sharing an engine's state.
    upnp::UpnpEngine m_DeviceHosts;
    upnp::UpnpEngine m_Client;
    std::shared_ptr<CDBCtrlPoint> m_ControlPoint;
    std::unique_ptr<CTSMMediaController> m_Controller;
    // The counters are atomic because callbacks may raise them on another thread while the test
    // reads them.
    std::atomic<int> m_Posted{0};
    std::atomic<int> m_MacLookups{0};
    std::mutex m_ToldLock;
    std::vector<std::string> m_Told;
    // Whether a call since the last ForgetTold let one read what starts with `seen`.
    bool WasTold(const std::string& seen) {
        std::lock_guard<std::mutex> lock(m_ToldLock);
        // Compares the beginning only: "PLAYING/" accepts "PLAYING/?" as well as "PLAYING/0",
        // while "PAUSED_PLAYBACK/1" also demands the mute value.
        return std::any_of(m_Told.begin(), m_Told.end(), [&](const auto& each) { return each.rfind(seen, 0) == 0; });
    }
    std::string ToldSoFar() {
        std::lock_guard<std::mutex> lock(m_ToldLock);
        return ::testing::PrintToString(m_Told);
    }
    // Called before each step of the action test. Otherwise a text left by an earlier step, such
    // as "PAUSED_PLAYBACK/0", could satisfy a later one.
    void ForgetTold() {
        std::lock_guard<std::mutex> lock(m_ToldLock);
        m_Told.clear();
    }
    // Removed after TearDown has stopped the devices on them.
    std::vector<std::unique_ptr<LoopbackAddress>> m_Loopback;
    std::atomic<int> m_ConnectionEvents{0};
    EventCounter m_Events{m_ConnectionEvents};
};

TEST_F(TSMMediaControllerTest, KeepsRenderersThatCanPlayAndRecordsNewOnes) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::log::Capture capture;
    // These settings are expected back in the player's new row below, as DeviceAccess false and
    // DeviceRating 4.
    CDBConfig::GetDB(false, false)->SetAccessSettings(false, 4);
    // A renderer met before: its row stays as it is.
    CDBDevice known;
    known.DeviceUUID = kKnown;
    known.DeviceFriendlyName = "Kept";
    known.IPAddress = "127.0.0.99";
    ASSERT_GT(CDBConfig::GetDB(false, false)->AddDevice(known), 0);
    ToyAVRendererOptions player;
    player.icon = kPng;
    ToyAVRendererOptions noTransport;
    noTransport.transport = false;
    ToyAVRendererOptions nameless;
    nameless.friendlyName = "";
    nameless.modelName = "";
    // Without mute the controller never learns a mute state for this renderer, which the check of
    // GetMuteState at the end of the test needs.
    nameless.mute = false;
    ToyAVRendererOptions knownOne;
    knownOne.icon = kPng;
    // One address each: rows of one address and MAC would be one renderer.
    const struct {
        const char* uuid;
        const char* address;
        ToyAVRendererOptions options;
    } toys[] = {{kPlayer, "127.0.0.21", player},
                {kNoTransport, "127.0.0.22", noTransport},
                {kNameless, "127.0.0.23", nameless},
                {kKnown, "127.0.0.24", knownOne}};
    std::vector<std::shared_ptr<ToyAVRenderer>> hosts;
    for (const auto& toy : toys) {
        // The address has to exist before the toy is hosted on it. The fixture owns it, not the
        // loop, because the toy goes on using it until TearDown.
        ASSERT_TRUE(m_Loopback.emplace_back(std::make_unique<LoopbackAddress>(toy.address))->Ok());
        hosts.push_back(std::make_shared<ToyAVRenderer>(toy.uuid, toy.address, toy.options));
        ASSERT_EQ(m_DeviceHosts.AddDevice(hosts.back()), kResultSuccess);
    }
    ASSERT_EQ(m_DeviceHosts.Start(), kResultSuccess);
    StartController();

    ASSERT_TRUE(WaitUntil([&] { return Renderer(kPlayer) && Renderer(kNameless) && Renderer(kKnown); }));
    // Waiting for this log line proves that the renderer was found and then dropped. Checking at
    // once that it is absent would also pass if it had not been discovered yet.
    ASSERT_TRUE(WaitUntil([&] { return capture.Count(tsm::log::INFO, std::string("Removed: ") + kNoTransport) > 0; }));
    EXPECT_FALSE(Renderer(kNoTransport));
    EXPECT_FALSE(Row(kNoTransport));

    auto row = Row(kPlayer);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->IPAddress, "127.0.0.21");
    EXPECT_EQ(row->MACAddress, "02:00:00:00:00:01");
    EXPECT_EQ(row->DeviceFriendlyName, "Toy AV Renderer");
    EXPECT_EQ(row->DeviceManufacturer, "Toy Maker");
    EXPECT_EQ(row->DeviceDefinition, "toyav");
    EXPECT_FALSE(row->DeviceAccess);
    EXPECT_EQ(row->DeviceRating, 4);
    EXPECT_EQ(Row(kNameless)->DeviceDefinition, "0");
    // The known renderer: the same row, no MAC lookup, no icon download.
    auto kept = Row(kKnown);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->DeviceFriendlyName, "Kept");
    EXPECT_EQ(kept->IPAddress, "127.0.0.99");
    EXPECT_EQ(m_MacLookups, 2);  // the player and the nameless one
    // The icon arrives after the row has been made, so the thumbnail needs a wait of its own.
    ASSERT_TRUE(WaitUntil([&] {
        auto r = Row(kPlayer);
        return r && r->ThumbnailID > 0;
    }));
    EXPECT_GT(m_Posted.load(), 0);
    m_Client.Stop();  // waits for downloads under way
    // Counted after Stop, so that a late download for the known renderer would still show up in
    // the number.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Thumbnails"), 1);
    EXPECT_EQ(Row(kKnown)->ThumbnailID, kept->ThumbnailID);

    unsigned mute = 7;
    // Two failures are told apart: a renderer that is listed but has no mute state gives -1, an
    // unknown UUID gives kResultNoSuchItem.
    EXPECT_EQ(m_Controller->GetMuteState(kNameless, mute), -1);
    EXPECT_EQ(m_Controller->GetMuteState("no-such-renderer", mute), kResultNoSuchItem);
}

TEST_F(TSMMediaControllerTest, SendsActionsAndHandsTheAnswersToThePlayer) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    auto host = std::make_shared<ToyAVRenderer>(kPlayer, "127.0.0.1");
    ASSERT_EQ(m_DeviceHosts.AddDevice(host), kResultSuccess);
    ASSERT_EQ(m_DeviceHosts.Start(), kResultSuccess);
    StartController();
    ASSERT_TRUE(WaitUntil([&] { return Renderer(kPlayer) != nullptr; }));
    auto renderer = Renderer(kPlayer);
    // Announced again: still one entry.
    host->Announce(false);
    host->Announce(false);
    // That no second entry appears can't be waited for, so the test allows 300 ms for one to turn
    // up before it counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<CTSMMediaController::Device> renderers;
    m_Controller->GetRenderers(renderers);
    EXPECT_EQ(renderers.size(), 1u);

    WaitingSink player;
    // `told`: what the renderer's event lets the one told of it read (transport state/mute).
    const struct {
        std::function<int()> send;
        const char* call;
        const char* state;
        const char* told;
    } steps[] = {
        {[&] { return m_Controller->PushFileToDevice(renderer, "http://127.0.0.1/a.mp3", "<DIDL-Lite/>", &player); },
         "SetAVTransportURI:InstanceID=0,CurrentURI=http://127.0.0.1/a.mp3,CurrentURIMetaData=<DIDL-Lite/>,", nullptr,
         nullptr},
        {[&] { return m_Controller->Play(renderer, &player); }, "Play:InstanceID=0,Speed=1,", "PLAYING", "PLAYING/"},
        {[&] { return m_Controller->Pause(renderer, &player); }, "Pause:InstanceID=0,", "PAUSED_PLAYBACK",
         "PAUSED_PLAYBACK/"},
        {[&] { return m_Controller->Mute(renderer, &player); }, "SetMute:InstanceID=0,Channel=Master,DesiredMute=1,",
         nullptr, "PAUSED_PLAYBACK/1"},
        {[&] { return m_Controller->Unmute(renderer, &player); }, "SetMute:InstanceID=0,Channel=Master,DesiredMute=0,",
         nullptr, "PAUSED_PLAYBACK/0"},
        {[&] { return m_Controller->Seek(renderer, "seek 0:01:02", &player); },
         "Seek:InstanceID=0,Unit=REL_TIME,Target=0:01:02,", nullptr, nullptr},
        {[&] { return m_Controller->Seek(renderer, "seek 123456", &player); },
         "Seek:InstanceID=0,Unit=X_DLNA_REL_BYTE,Target=123456,", nullptr, nullptr},
        {[&] { return m_Controller->Stop(renderer, &player); }, "Stop:InstanceID=0,", "STOPPED", "STOPPED/"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.call);
        ForgetTold();
        // Success here says no more than that the action was sent. The renderer's answer comes
        // later through the sink, which the Wait below collects.
        ASSERT_EQ(step.send(), kResultSuccess);
        // Seek answers reach no player callback of this program; the others do.
        if (std::string(step.call).rfind("Seek", 0) != 0) {
            EXPECT_EQ(player.Wait(), kResultSuccess);
        }
        ASSERT_TRUE(WaitUntil([&] { return host->LastCall() == step.call; }));
        if (step.state) {
            std::string state;
            EXPECT_TRUE(WaitUntil([&] {
                return m_Controller->GetTransportState(kPlayer, state) == kResultSuccess && state == step.state;
            }));
        }
        // A state the program's own thread may never look at (a single file, the renderer's
        // own remote) reaches the window through this call alone.
        if (step.told) EXPECT_TRUE(WaitUntil([&] { return WasTold(step.told); })) << ToldSoFar();
    }
    EXPECT_EQ(player.cleared, 1);
    unsigned mute = 7;
    ASSERT_TRUE(WaitUntil([&] { return m_Controller->GetMuteState(kPlayer, mute) == kResultSuccess && mute == 0; }));
    // A seek without a target has to fail before anything is sent. The pause gives a stray call
    // time to reach the toy, where it would raise the count.
    const int calls = host->calls;
    EXPECT_EQ(m_Controller->Seek(renderer, "seek", &player), -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(host->calls, calls);

    // Transport actions only add bits to the row's mask.
    auto row = Row(kPlayer);
    ASSERT_TRUE(row);
    row->ActionsMask = 2;
    CDBConfig::GetDB(false, false)->UpdateDevice(*row);
    ASSERT_EQ(m_Controller->GetCurrentTransportActions(renderer, &player), kResultSuccess);
    EXPECT_EQ(player.Wait(), kResultSuccess);
    // The row held 2 and the answer adds the bits 1 and 4, so 2 becomes 7. With the empty action
    // list further down nothing is added and 2 stays 2.
    EXPECT_EQ(Row(kPlayer)->ActionsMask, 7);
    row->ActionsMask = 2;
    CDBConfig::GetDB(false, false)->UpdateDevice(*row);
    host->SetTransportActions("");
    ASSERT_EQ(m_Controller->GetCurrentTransportActions(renderer, &player), kResultSuccess);
    EXPECT_EQ(player.Wait(), kResultSuccess);
    EXPECT_EQ(Row(kPlayer)->ActionsMask, 2);

    // Removed by UUID: gone from the renderers at once; an unknown UUID changes nothing.
    m_ControlPoint->RemoveDeviceByUUID("7c0ffee0-0000-4000-8000-00000000ffff");
    EXPECT_TRUE(Renderer(kPlayer));
    m_ControlPoint->RemoveDeviceByUUID(kPlayer);
    EXPECT_FALSE(Renderer(kPlayer));
}

TEST_F(TSMMediaControllerTest, WithoutTheConfigurationDatabaseARendererStillJoins) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    // SetUp has opened both databases already. They are released first so that the next GetDB has
    // to open them again, this time in the folder that can't be made.
    CDB::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
    // A folder below a plain file can never be made.
    std::ofstream(m_Data.Path() + "plain") << "x";
    tsm::test::UseLibraryFolder(m_Data.Path() + "plain/folder/");
    ::setenv("TESMARIN_DATA_DIR", CDBBase::s_PathToDBs.c_str(), 1);  // the configuration's folder
    ASSERT_EQ(m_DeviceHosts.AddDevice(std::make_shared<ToyAVRenderer>(kPlayer, "127.0.0.1")), kResultSuccess);
    ASSERT_EQ(m_DeviceHosts.Start(), kResultSuccess);
    StartController();
    EXPECT_TRUE(WaitUntil([&] { return Renderer(kPlayer) != nullptr; }));
    // The renderer is kept although no row can be written for it, and no MAC address is looked up
    // either.
    EXPECT_EQ(m_MacLookups, 0);
}

TEST_F(TSMMediaControllerTest, KeepsEveryServerAndAnswersARegistrarsQuestions) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    // The second server gets an address of its own; the registrar uses 127.0.0.1.
    ASSERT_TRUE(m_Loopback.emplace_back(std::make_unique<LoopbackAddress>("127.0.0.41"))->Ok());
    auto registrar = std::make_shared<ToyRegistrarServer>("7c0ffee0-0000-4000-8000-000000000c01", "127.0.0.1");
    ASSERT_EQ(m_DeviceHosts.AddDevice(registrar), kResultSuccess);
    ASSERT_EQ(
        m_DeviceHosts.AddDevice(std::make_shared<ToyMediaServer>("7c0ffee0-0000-4000-8000-000000000c02", "127.0.0.41")),
        kResultSuccess);
    ASSERT_EQ(m_DeviceHosts.Start(), kResultSuccess);
    StartController();
    EXPECT_TRUE(WaitUntil([&] { return m_Controller->GetMediaServers().size() == 2; }));
    EXPECT_TRUE(WaitUntil([&] { return registrar->authorized == 1 && registrar->validated == 1; }));
}

// Fills in the protocol info alone, since the choice tested below is made by comparing it with the
// renderer's sinks.
upnp::MediaItemResource Resource(const char* protocolInfo) {
    upnp::MediaItemResource resource;
    upnp::ParseProtocolInfo(protocolInfo, resource.protocolInfo);
    return resource;
}

TEST_F(TSMMediaControllerTest, ChoosesTheResourceByTheRendererSinks) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::log::Capture capture;
    ASSERT_EQ(m_DeviceHosts.AddDevice(std::make_shared<ToyAVRenderer>(kPlayer, "127.0.0.1")), kResultSuccess);
    ASSERT_EQ(m_DeviceHosts.Start(), kResultSuccess);
    StartController();
    ASSERT_TRUE(WaitUntil([&] { return Renderer(kPlayer) != nullptr; }));
    auto renderer = Renderer(kPlayer);
    upnp::Service* connections = renderer->FindServiceByType(upnp::MediaController::kConnectionManager);
    ASSERT_NE(connections, nullptr);
    // The sinks the renderer events on subscription must not overwrite the ones set below.
    ASSERT_TRUE(WaitUntil([&] { return m_ConnectionEvents > 0; }));

    upnp::DidlReadObject none;
    int index = 5;
    // An object without resources is refused, as there is no first resource to fall back on.
    EXPECT_FALSE(m_Controller->OpenFileOnDevice(renderer, none, index));

    upnp::DidlReadObject object;
    object.resources = {Resource("http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_NTSC"),
                        Resource("http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL"), Resource("http-get:*:audio/mpeg:*")};
    const struct {
        const char* sinks;
        int index;
        const char* line;
    } cases[] = {
        {"nonsense,also:bad", 0, "Valid sinks not found, using first resource"},
        // Matches resource 2, but its first 16 characters are not resource 0's.
        {"http-get:*:audio/mpeg:*", 0, "No match found, using first resource"},
        {"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL", 1, "Matched protocol at position 1"},
        {"http-get:*:video/mpeg:*", 0, "Matched protocol at position 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sinks);
        // Set directly on the client's copy of the service, so the new sinks are there at once,
        // without a round trip to the toy.
        connections->SetStateVariable("SinkProtocolInfo", c.sinks, true);
        capture.Clear();
        // 9 is no valid position among three resources, so an index left untouched would be
        // noticed.
        index = 9;
        EXPECT_TRUE(m_Controller->OpenFileOnDevice(renderer, object, index));
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(capture.Count(tsm::log::INFO, c.line), 1);
    }
}

constexpr const char* kServer = "7c0ffee0-0000-4000-8000-000000000b01";

TEST_F(TSMMediaControllerTest, BrowsesOneObjectAndRefusesUnsafeAnswers) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::log::Capture capture;
    // An item as our server writes it; its title carries a line break.
    CDevice definition;
    CDBDevice device;
    device.ID = 4;
    device.SetDefinition(&definition);
    CDBItemFile file;
    file.ID = 12;
    file.Path = "/media/a.mp3";
    CTSMMediaItem written(&file, &device);
    written.objectId = "0I4I12I30";
    written.parentId = "0I4";
    written.title = "Two\nLines";
    written.objectClass.type = "object.item.audioItem.musicTrack";
    for (const char* kind : {"mp3", "lpcm"}) {
        upnp::MediaItemResource resource;
        resource.uri = std::string("http://127.0.0.1:5001/0I4I12I30.") + kind;
        // The comparison goes through std::string because kind is a plain pointer; comparing two
        // pointers would not compare the text.
        resource.protocolInfo = upnp::ProtocolInfo(kind == std::string("mp3") ? "audio/mpeg" : "audio/L16", "*");
        resource.size = 4000;
        resource.duration = 65;
        written.resources.push_back(resource);
    }
    std::string item = upnp::didl::Header();
    upnp::didl::ToDidl(written, "*", item);
    item += upnp::didl::kFooter;
    // Well formed and just over the limit: elements are added until the text is longer than
    // kMaxDidlBytes, so that its size is what gets it refused.
    std::string big = "<DIDL-Lite>";
    while (big.size() <= upnp::kMaxDidlBytes) big += "<item id=\"x\"><dc:title>padding</dc:title></item>";
    big += "</DIDL-Lite>";
    // Small, and with the very ID that is asked for, so that the document type declaration is the
    // reason for the refusal.
    const std::string entity = "<!DOCTYPE d [<!ENTITY a \"b\">]><DIDL-Lite><item id=\"0I4I12I30\"/></DIDL-Lite>";
    const char* addresses[] = {"127.0.0.31", "127.0.0.32", "127.0.0.33"};
    const std::string answers[] = {item, big, entity};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_Loopback.emplace_back(std::make_unique<LoopbackAddress>(addresses[i]))->Ok());
        std::string uuid = kServer;
        // The last digit becomes 1, 2 or 3, so sorting by UUID later puts each server at the
        // position of its answer.
        uuid.back() = static_cast<char>('1' + i);
        ASSERT_EQ(m_DeviceHosts.AddDevice(std::make_shared<ToyDidlServer>(uuid, addresses[i], answers[i])),
                  kResultSuccess);
    }
    ASSERT_EQ(m_DeviceHosts.Start(), kResultSuccess);
    StartController();
    std::vector<std::shared_ptr<upnp::DeviceData>> servers;
    ASSERT_TRUE(WaitUntil([&] {
        servers = m_Controller->GetMediaServers();
        return servers.size() == 3;
    }));
    // Servers are listed in no order the test can count on. Once sorted, servers[0] gives the
    // item, servers[1] the oversized text and servers[2] the one with the declaration.
    std::sort(servers.begin(), servers.end(), [](const auto& a, const auto& b) { return a->GetUUID() < b->GetUUID(); });

    upnp::MediaObject* object = m_Controller->DoBrowse(servers[0], "0I4I12I30");
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->resources.size(), 2u);
    EXPECT_EQ(object->resources[0].uri, "http://127.0.0.1:5001/0I4I12I30.mp3");
    // Size and duration have passed through the writer, the network and the parser, and must come
    // back as the 4000 and 65 set above.
    EXPECT_EQ(object->resources[0].size, 4000);
    EXPECT_EQ(object->resources[0].duration, 65u);
    EXPECT_EQ(object->resources[1].protocolInfo.mime, "audio/L16");
    // The log shows the line break as a backslash and an "n", so that one title can't spread over
    // two log lines. The loop below checks the same for every captured message.
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Title: Two\\nLines"), 1);
    for (const auto& record : capture.Records()) EXPECT_EQ(record.message.find('\n'), std::string::npos);
    // The server does answer, but without the ID asked for. That is logged as a track not found,
    // apart from the "Browsing failed" of the two refused answers.
    EXPECT_EQ(m_Controller->DoBrowse(servers[0], "0I4I99I30"), nullptr);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Couldn't find the track: 0I4I99I30"), 1);
    EXPECT_EQ(m_Controller->DoBrowse(servers[1], "x"), nullptr);
    EXPECT_EQ(m_Controller->DoBrowse(servers[2], "0I4I12I30"), nullptr);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Browsing failed"), 2);
}

}  // namespace
}  // namespace tsm::test
