// The listener that enters devices found on the network into the Devices table:
// a real renderer (gmediarender) on a veth peer, and the UPnP layer's toy devices
// on loopback for services, icons that must not be fetched or stored, and the
// transport actions of AVTransport events.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBFuncsDownload.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/DBMediaServerListener.h"
#include "mediaserver/ThreadDownloadImage.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"
#include "platform/http/HttpResult.h"
#include "platform/http/HttpServer.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/ToyDevices.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/FileText.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

// The tests start gmediarender with this UUID through its -u option, so they can wait for the
// device and find its row without first reading anything from the network.
constexpr const char* kRenderUuid = "7c0ffee0-0000-4000-8000-0000000000c1";
// The stored thumbnail is compared with this file byte for byte, so it has to be the icon that the
// installed gmediarender offers as its largest.
constexpr const char* kIconFile = "/usr/share/gmediarender/grender-128x128.png";
// The definition comes from the model name for gmediarender and from the friendly name for the toy server.
const char* const kDevicesFile =
    R"(<TSM><Version>1</Version><Transcoders/><MimeTypes/><FileExtensions/><Formats/><Devices>
  <Device ID="0"><Description manufacturer="Generic" model="renderer"/></Device>
  <Device ID="gmrender"><Description manufacturer="Open" model="Renderer"><Identity model="^gmediarender$"/></Description></Device>
  <Device ID="toyserver"><Description manufacturer="Toy" model="Server"><Identity name="^Toy Media Server$"/></Description></Device>
  <Device ID="chosen"><Description manufacturer="User" model="Chosen"/></Device>
</Devices></TSM>)";

// The length 70 is given because the data holds zero bytes. Built from the literal alone, the
// string would end before the ninth byte, which is the first zero.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\xfc\xcf\xc0"
    "\x50\x0f\x00\x04\x85\x01\x80\x84\xa9\x8c\x21\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

// Tells the test when the listener has handled a device.
class WatchedListener : public CDBMediaServerListener {
public:
    using CDBMediaServerListener::CDBMediaServerListener;

    // The base handler runs first and outside m_Lock. When the count rises, the work the base does
    // within the call is finished, so a test woken by WaitAdded may read the row at once. An icon
    // download runs on its own and may still be pending.
    int OnDeviceAdded(std::shared_ptr<upnp::DeviceData> device) override {
        int result = CDBMediaServerListener::OnDeviceAdded(device);
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            ++m_Added[device->GetUUID()];
        }
        m_Changed.notify_all();
        return result;
    }
    // Same order as for an added device: the removal is counted only after the base handler has
    // returned, so a test that was woken sees the state it left behind.
    int OnDeviceRemoved(std::shared_ptr<upnp::DeviceData> device) override {
        int result = CDBMediaServerListener::OnDeviceRemoved(device);
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            ++m_Removed[device->GetUUID()];
        }
        m_Changed.notify_all();
        return result;
    }
    // The count for a UUID is never reset, so `times` is a total since the listener was created: a
    // device that goes and comes back is awaited with 2. Returns false on timeout. The lookup in
    // the predicate creates a zero entry for an unknown UUID, which is fine because the predicate
    // runs under m_Lock.
    bool WaitAdded(const std::string& uuid, int times = 1, int timeoutMs = 30000) {
        std::unique_lock<std::mutex> guard(m_Lock);
        return m_Changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_Added[uuid] >= times; });
    }
    // Counts every event notification, whatever its service or variables, once the base handler is
    // done with it.
    int OnEventNotify(upnp::Service* service, const std::vector<upnp::StateVariable>& variables) override {
        int result = CDBMediaServerListener::OnEventNotify(service, variables);
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            ++m_Events;
        }
        m_Changed.notify_all();
        return result;
    }
    // Take this number before causing a change and wait for one more with WaitEvents. Taken
    // afterwards, it might already include the event.
    int Events() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Events;
    }
    bool WaitEvents(int count, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> guard(m_Lock);
        return m_Changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_Events >= count; });
    }
    // Satisfied by any earlier removal of this UUID too, as the count only grows.
    bool WaitRemoved(const std::string& uuid, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> guard(m_Lock);
        return m_Changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_Removed[uuid] > 0; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    // Calls per UUID. Like m_Events they are written on the thread that calls the listener and
    // read by the test, so m_Lock guards them.
    std::map<std::string, int> m_Added, m_Removed;
    int m_Events = 0;
};

// A toy media server whose largest icon lies at the given URL (a path of its own,
// or an address elsewhere) and who answers GETs of its own paths from `pages`.
class IconToy : public ToyMediaServer {
public:
    struct Page {
        int status = 200;
        // Sent as the Location header only when not empty, so an ordinary page can leave it out.
        std::string location;
        std::string body;
    };
    IconToy(const std::string& uuid, const std::string& address, std::string iconUrl, std::map<std::string, Page> pages)
        : ToyMediaServer(uuid, address), m_IconUrl(std::move(iconUrl)), m_Pages(std::move(pages)) {}

protected:
    // Adds the icon only to an empty list, so a second call does not enter it twice. The size of
    // 256 by 256 is merely what the description claims; nothing here compares it with the bytes
    // served.
    int SetupIcons() override {
        if (GetIcons().empty()) AddIconData({"image/png", 256, 256, 24, m_IconUrl});
        return kResultSuccess;
    }
    // A path found in `pages` is answered from there, and any other path goes on to the toy
    // server. Every page is labelled image/png, even one whose body is HTML, so the content type
    // alone cannot tell the listener that a body is no picture.
    int ProcessHttpGetRequest(http::HttpRequest& request, const http::HttpRequestContext& context,
                              http::HttpResponse& response) override {
        auto page = m_Pages.find(request.GetPath());
        if (page == m_Pages.end()) return ToyMediaServer::ProcessHttpGetRequest(request, context, response);
        response.SetStatus(page->second.status);
        if (!page->second.location.empty()) response.GetHeaders().Set("Location", page->second.location);
        response.SetContentType("image/png");
        response.SetBody(page->second.body);
        return kResultSuccess;
    }

private:
    std::string m_IconUrl;
    std::map<std::string, Page> m_Pages;
};

// A device of the network that is no AV device at all.
class LightToy : public upnp::DeviceHost {
public:
    LightToy(const std::string& uuid)
        : DeviceHost(uuid, "urn:schemas-upnp-org:device:BinaryLight:1", "Lamp", "127.0.0.1") {}
    // Stops the host while the object is still a whole LightToy, before the base destructor runs.
    ~LightToy() override { Stop(); }

protected:
    // The ContentDirectory description is borrowed only because a service needs some SCPD
    // document. The service type stays SwitchPower, so the device still offers no AV service.
    int SetupServices() override {
        auto power = std::make_shared<upnp::Service>(this, "urn:schemas-upnp-org:service:SwitchPower:1",
                                                     "urn:upnp-org:serviceId:SwitchPower", "SwitchPower");
        if (power->SetSCPDXML(kToyContentDirectoryScpd) != kResultSuccess) return kResultFailure;
        return AddService(power);
    }
};

// A listening socket on another loopback address: every connection made to it
// waits in its backlog, so an empty backlog proves that nobody asked it anything.
class SilentHost {
public:
    // The port in the address is 0, so the kernel picks a free one and getsockname reads it back.
    // If any of the three calls fails, m_Port stays 0, which the test checks before it relies on
    // this host.
    explicit SilentHost(const char* address) {
        m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &at.sin_addr);
        socklen_t length = sizeof at;
        if (::bind(m_Fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(m_Fd, 16) == 0 &&
            ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&at), &length) == 0) {
            m_Port = ntohs(at.sin_port);
        }
    }
    ~SilentHost() { ::close(m_Fd); }
    unsigned short Port() const { return m_Port; }
    // The listening socket is non-blocking, so accept4 returns -1 at once when nobody has
    // connected. A waiting connection is taken off the backlog and closed, so each call uses up
    // one connection.
    bool Asked() const {
        int fd = ::accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }

private:
    int m_Fd = -1;
    unsigned short m_Port = 0;
};

// Answers every request as the media server's handlers begin: with the Devices row
// recognition gives the request, as "row id|definition".
class RecognisingHandler : public http::HttpRequestHandler {
public:
    explicit RecognisingHandler(CDevices& devices) : m_Devices(devices) {}
    // A body looks like "5|gmrender". The tests compare the number before the bar with the row's
    // ID and the part after it with the definition.
    int SetupResponse(http::HttpRequest& request, const http::HttpRequestContext& context,
                      http::HttpResponse& response) override {
        auto device = m_Devices.GetDeviceHttp(request, context.localAddress, context.remoteAddress);
        response.SetContentType("text/plain");
        response.SetBody(std::to_string(device->ID) + "|" + device->DeviceDefinition);
        CDBConfig::ReleaseDB(false);
        return kResultSuccess;
    }

private:
    // Not owned: the CDevices object must outlive the handler. In the fixture it does, as
    // m_Handler belongs to the derived class and is destroyed before the base's m_Devices.
    CDevices& m_Devices;
};

// Runs both sides of discovery in one process: toy devices live in m_DeviceEngine, while
// m_ClientEngine holds the control point that reports what it finds to the listener. The tests
// then read the rows the listener wrote to the configuration database and the thumbnails in the
// main one.
class RendererListenerTest : public ::testing::Test {
protected:
    // Call after entering the private network.
    void StartListener(bool serverFlag = true) {
        // A loaded machine may take a while to give the download its thread.
        CDBFuncsDownload::s_IdlePauseMs = 500;
        CImageHelper::InitialiseLibrary();
        // The library folder is set before either database is opened below.
        tsm::test::UseLibraryFolder(m_Data.Path());
        ASSERT_NE(CDBConfig::GetDB(true, true)->GetConnection(), nullptr);
        ASSERT_NE(CDB::GetDB(true)->GetConnection(), nullptr);
        const std::string path = m_Data.Path() + "devices.tsmx";
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before CDevices loads it.
        std::ofstream(path) << kDevicesFile;
        m_Devices = std::make_unique<CDevices>(true, path);
        ASSERT_TRUE(m_Devices->IsLoaded());
        m_ControlPoint = std::make_shared<upnp::ControlPoint>();
        // The listener gets a plain pointer to m_Devices and a callback into this fixture, so both
        // must stay alive until the client engine has stopped.
        m_Listener = std::make_unique<WatchedListener>(
            serverFlag, m_Devices.get(), [this] { ++m_DevicesChanged; }, nullptr, m_ClientEngine.GetTaskManager());
        // The listener is attached before the control point joins the engine and the engine
        // starts, so even the first device found is reported to it.
        m_ControlPoint->AddListener(m_Listener.get());
        ASSERT_EQ(m_ClientEngine.AddCtrlPoint(m_ControlPoint), kResultSuccess);
        ASSERT_EQ(m_ClientEngine.Start(), kResultSuccess);
    }

    // The client stops first, so the listener and its downloads are finished before the toy
    // devices go away. The databases are released last because that work uses them.
    void TearDown() override {
        m_ClientEngine.Stop();
        m_DeviceEngine.Stop();
        CDB::ReleaseDB(true);
        CDBConfig::ReleaseDB(true);
    }

    // The pointer stays null when there is no row for the UUID; tests use that to show that a
    // device was not recorded.
    static std::unique_ptr<CDBDevice> Row(const std::string& uuid) {
        std::unique_ptr<CDBDevice> row;
        CDBConfig::GetDB(true, false)->GetDeviceByUUID(uuid, row);
        return row;
    }
    // Waits until the row exists and passes the check.
    template <class Check>
    static std::unique_ptr<CDBDevice> WaitRow(const std::string& uuid, Check check, int timeoutMs = 15000) {
        // Reads every 50 ms and counts the pauses rather than the clock: with 15000 there are up
        // to 301 reads and 300 pauses. On timeout it returns the last row read, which may be null
        // or fail the check, so the caller has to test the result again.
        for (int waited = 0;; waited += 50) {
            auto row = Row(uuid);
            if ((row && check(*row)) || waited >= timeoutMs) return row;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Gives -1 when the query yields no row, so a failed query cannot pass for an empty table.
    static int ThumbnailCount() {
        tsm::db::Statement count(CDB::GetDB(true)->GetConnection(), "SELECT COUNT(*) FROM Thumbnails");
        return count.StepRow() ? count.Int(0) : -1;
    }

    // Declared first and therefore destroyed last, after the members that may still use files in
    // this folder.
    DataDirScope m_Data;
    std::unique_ptr<CDevices> m_Devices;
    upnp::UpnpEngine m_DeviceEngine;
    upnp::UpnpEngine m_ClientEngine;
    std::shared_ptr<upnp::ControlPoint> m_ControlPoint;
    std::unique_ptr<WatchedListener> m_Listener;
    // Atomic because the callback that raises it may run on an engine thread while the test reads
    // it.
    std::atomic<int> m_DevicesChanged{0};
};

using tsm::test::ReadFile;

// Takes one renderer through appearing, leaving and coming back. The same row must survive with
// its ID and thumbnail, while its name is brought up to date and a definition fixed by the user is
// left alone.
TEST_F(RendererListenerTest, RecordsGmediarenderWithItsIconAndKeepsItsRow) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (::access("/usr/bin/gmediarender", X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    StartListener();
    // New devices are not let in, and get parental level 3.
    CDBConfig::GetDB(true, false)->SetAccessSettings(false, 3);
    // The command is kept because the renderer is started twice; the same UUID and name make the
    // second process the same device to the listener.
    const std::vector<std::string> render =
        peer.Exec({"gmediarender", "-I", peer.PeerInterface(), "-u", kRenderUuid, "-f", "Living Room",
                   "--gstout-audiosink=fakesink", "--gstout-videosink=fakesink"});
    auto renderer = std::make_unique<PeerProcess>(render);
    ASSERT_TRUE(renderer->Started());

    ASSERT_TRUE(m_Listener->WaitAdded(kRenderUuid)) << renderer->Output();
    std::shared_ptr<upnp::DeviceData> found = m_ControlPoint->FindDevice(kRenderUuid);
    ASSERT_TRUE(found);
    // The row may exist before its icon does, as the download runs on its own thread, so this
    // polls until a thumbnail is set.
    auto row = WaitRow(kRenderUuid, [](const CDBDevice& r) { return r.ThumbnailID > 0; });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->IPAddress, peer.PeerAddress());
    // The MAC address is read from the peer's own interface as the independent value to compare
    // with. The 17 characters are six pairs of hex digits and five colons; `ip` prints them in
    // lower case and the row holds them in upper case.
    const ProcessResult link = RunProcess({"ip", "-n", peer.Name(), "-o", "link", "show", peer.PeerInterface()}, 5000);
    std::smatch mac;
    ASSERT_TRUE(std::regex_search(link.output, mac, std::regex("link/ether ([0-9a-f:]{17})"))) << link.output;
    EXPECT_EQ(row->MACAddress, tsm::str::ToUpperAscii(mac[1].str()));
    EXPECT_EQ(row->DeviceFriendlyName, "Living Room");
    EXPECT_EQ(row->DeviceModel, "gmediarender");
    EXPECT_EQ(row->DeviceManufacturer, found->GetManufacturer());
    // Without this check, two empty manufacturers would satisfy the comparison above.
    EXPECT_FALSE(row->DeviceManufacturer.empty());
    EXPECT_EQ(row->DeviceDefinition, "gmrender");
    EXPECT_FALSE(row->DeviceAccess);
    EXPECT_EQ(row->DeviceRating, 3);
    // The largest icon it offers, byte for byte.
    ASSERT_GT(row->ThumbnailID, 0);
    std::unique_ptr<unsigned char[]> icon;
    // The size comes back separately because the image holds zero bytes; the string below is built
    // from pointer and length for the same reason.
    unsigned iconSize = 0;
    ASSERT_TRUE(CDB::GetDB(true)->GetThumbnailImage(row->ThumbnailID, icon, iconSize));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.get()), iconSize), ReadFile(kIconFile));
    EXPECT_EQ(ThumbnailCount(), 1);
    EXPECT_GT(m_DevicesChanged.load(), 0);

    // Gone from the network (its lease ended): the row stays.
    renderer.reset();
    // Removing the device by hand spares the test the wait for its lease to run out. The process
    // is ended first, so it cannot be announced and found again in between.
    m_ControlPoint->RemoveDevice(found);
    ASSERT_TRUE(m_Listener->WaitRemoved(kRenderUuid));
    ASSERT_TRUE(Row(kRenderUuid));

    // The user fixed its definition; its name became the default one. Back again,
    // it gets its name, keeps the definition, and its icon is not fetched again.
    row->DeviceFriendlyName = "Default Device";
    row->DeviceDefinition = "chosen";
    row->StaticDevice = true;
    // Writes back the copy read before the removal, with three fields changed, so its ID and
    // ThumbnailID are still those of the first meeting.
    CDBConfig::GetDB(true, false)->UpdateDevice(*row);
    renderer = std::make_unique<PeerProcess>(render);
    // The first appearance already counts as 1, so the return is the second call.
    ASSERT_TRUE(m_Listener->WaitAdded(kRenderUuid, 2)) << renderer->Output();
    m_ClientEngine.Stop();  // waits for any icon download
    auto again = Row(kRenderUuid);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ID, row->ID);
    EXPECT_EQ(again->DeviceFriendlyName, "Living Room");
    EXPECT_EQ(again->DeviceDefinition, "chosen");
    EXPECT_EQ(again->ThumbnailID, row->ThumbnailID);
    EXPECT_EQ(ThumbnailCount(), 1);
}

// A renderer known first from its requests (a row of its address and MAC, no UUID)
// and then announced, or the other way round: one row, completed by its
// description, whose definition the requests get from then on.
class RequestsAndDiscoveryTest : public RendererListenerTest, public ::testing::WithParamInterface<bool> {
protected:
    // curl runs inside the peer's namespace, so the request comes from the same address as the
    // renderer, with the user agent of a GStreamer player. The outer limit of 20 seconds is longer
    // than curl's own 10, so curl can report its timeout itself.
    std::string Request(const PeerNamespace& peer) {
        const std::string url = "http://" + peer.LocalAddress() + ":" + std::to_string(m_Server->GetPort()) + "/";
        ProcessResult fetched = RunProcess(peer.Exec({"curl", "-s", "-S", "--max-time", "10", "-A",
                                                      "GStreamer souphttpsrc 1.22.0 libsoup/3.2.2", url}),
                                           20000);
        EXPECT_EQ(fetched.exitCode, 0) << fetched.output;
        return fetched.output;
    }
    // Collects all rows of one address; a size above 1 means the renderer was entered twice.
    static std::vector<std::unique_ptr<CDBDevice>> RowsOf(const std::string& ip) {
        std::vector<std::unique_ptr<CDBDevice>> all, of;
        CDBConfig::GetDB(true, false)->GetDevices(all);
        for (auto& row : all)
            if (row->IPAddress == ip) of.push_back(std::move(row));
        return of;
    }

    std::unique_ptr<RecognisingHandler> m_Handler;
    // The server holds a plain pointer to m_Handler. Being declared after it, the server is
    // destroyed first.
    std::unique_ptr<http::HttpServer> m_Server;
};

TEST_P(RequestsAndDiscoveryTest, ARendererHasOneRowWithItsDescriptionsDefinition) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (::access("/usr/bin/gmediarender", X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    const bool requestsFirst = GetParam();
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    StartListener();
    m_Handler = std::make_unique<RecognisingHandler>(*m_Devices);
    http::HttpServerConfig config;
    config.address = peer.LocalAddress();
    m_Server = std::make_unique<http::HttpServer>(config);
    m_Server->AddHandler("/", m_Handler.get(), true);
    ASSERT_EQ(m_Server->Start(), 0);

    // Its fetches name no definition: what it is comes from its description.
    std::string first;
    if (requestsFirst) {
        first = Request(peer);
        // The row's ID is not known yet, so only the part from the bar on is compared: "5|0" gives
        // "|0", the generic definition.
        ASSERT_EQ(first.substr(first.find('|')), "|0");
        auto rows = RowsOf(peer.PeerAddress());
        ASSERT_EQ(rows.size(), 1u);
        // This is the manufacturer and model of definition 0, used as a name until the description
        // supplies the real one.
        EXPECT_EQ(rows[0]->DeviceFriendlyName, "Generic renderer");
    }
    auto renderer = std::make_unique<PeerProcess>(
        peer.Exec({"gmediarender", "-I", peer.PeerInterface(), "-u", kRenderUuid, "-f", "Living Room",
                   "--gstout-audiosink=fakesink", "--gstout-videosink=fakesink"}));
    ASSERT_TRUE(renderer->Started());
    ASSERT_TRUE(m_Listener->WaitAdded(kRenderUuid)) << renderer->Output();

    auto rows = RowsOf(peer.PeerAddress());
    ASSERT_EQ(rows.size(), 1u);
    const CDBDevice& row = *rows[0];
    EXPECT_EQ(row.DeviceUUID, kRenderUuid);
    EXPECT_EQ(row.DeviceModel, "gmediarender");
    EXPECT_EQ(row.DeviceFriendlyName, "Living Room");
    EXPECT_EQ(row.DeviceDefinition, "gmrender");
    if (requestsFirst) {
        // The ID from the first request must be that of the final row: the announcement completed
        // the existing row instead of replacing it.
        EXPECT_EQ(first, std::to_string(row.ID) + "|0");
    }
    // When the announcement came first, this is the first request of all and must find the
    // announced row. In the other order it shows that the definition changed from 0 to gmrender.
    EXPECT_EQ(Request(peer), std::to_string(row.ID) + "|gmrender");
    EXPECT_EQ(RowsOf(peer.PeerAddress()).size(), 1u);
    // Stopped before TearDown releases the databases, as the handler works with them.
    m_Server->Stop();
}

// Bool() runs the test with false and with true, and the lambda turns the value into a readable
// part of the test's name.
INSTANTIATE_TEST_SUITE_P(RendererListener, RequestsAndDiscoveryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RequestsFirst" : "AnnouncementFirst";
                         });

// Five toys differ in what their icon URL leads to. The first serves a good picture and shows that
// downloads work at all; without it, the missing thumbnails of the other four would prove nothing.
TEST_F(RendererListenerTest, RecordsAVDevicesAndStoresOnlySafeIcons) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::log::Capture capture;
    SilentHost elsewhere("127.0.0.2");
    ASSERT_NE(elsewhere.Port(), 0);
    // The big page is kPng followed by this, which makes kMaxBytes + 71 bytes. It starts as a
    // valid picture, so its size is the only reason to refuse it.
    const std::string big(CThreadDownloadImage::kMaxBytes + 1, 'x');
    // Devices of one address and one definition are one renderer to the Devices
    // table: each toy gets an address of its own.
    struct Case {
        const char* uuid;
        const char* address;
        std::string iconUrl;
        std::map<std::string, IconToy::Page> pages;
        // Whether a thumbnail is expected. The redirecting toy also serves the good icon at its
        // target, so its missing thumbnail means the redirect was not followed.
        bool stored;
    };
    std::vector<Case> cases = {
        {"7c0ffee0-0000-4000-8000-0000000000d1", "127.0.0.11", "/icon.png", {{"/icon.png", {200, "", kPng}}}, true},
        {"7c0ffee0-0000-4000-8000-0000000000d2",
         "127.0.0.12",
         "http://127.0.0.2:" + std::to_string(elsewhere.Port()) + "/icon.png",
         {},
         false},
        {"7c0ffee0-0000-4000-8000-0000000000d3",
         "127.0.0.13",
         "/big.png",
         {{"/big.png", {200, "", kPng + big}}},
         false},
        {"7c0ffee0-0000-4000-8000-0000000000d4",
         "127.0.0.14",
         "/text.png",
         {{"/text.png", {200, "", "<html>no picture</html>"}}},
         false},
        {"7c0ffee0-0000-4000-8000-0000000000d5",
         "127.0.0.15",
         "/moved.png",
         {{"/moved.png", {302, "/icon.png", ""}}, {"/icon.png", {200, "", kPng}}},
         false},
    };
    constexpr const char* kLampUuid = "7c0ffee0-0000-4000-8000-0000000000d9";
    std::vector<std::shared_ptr<IconToy>> toys;
    std::vector<std::unique_ptr<LoopbackAddress>> addresses;
    for (const Case& each : cases) {
        ASSERT_TRUE(addresses.emplace_back(std::make_unique<LoopbackAddress>(each.address))->Ok());
        toys.push_back(std::make_shared<IconToy>(each.uuid, each.address, each.iconUrl, each.pages));
        ASSERT_EQ(m_DeviceEngine.AddDevice(toys.back()), kResultSuccess);
    }
    ASSERT_EQ(m_DeviceEngine.AddDevice(std::make_shared<LightToy>(kLampUuid)), kResultSuccess);
    ASSERT_EQ(m_DeviceEngine.Start(), kResultSuccess);
    StartListener();

    for (const Case& each : cases) ASSERT_TRUE(m_Listener->WaitAdded(each.uuid)) << each.uuid;
    // Makes sure the listener has handled the lamp, so that its missing row below means it was
    // passed over and not merely unseen.
    ASSERT_TRUE(m_Listener->WaitAdded(kLampUuid));
    // Stopping would abort downloads still running: wait until each has had its say
    // (the good icon stored; the big one and the redirect failed; the text refused).
    WaitRow(cases[0].uuid, [](const CDBDevice& r) { return r.ThumbnailID > 0; });
    // Ends as soon as the expected warnings are logged, or after about 15 seconds; in that case
    // the expectations below report what is missing.
    for (int waited = 0; waited < 15000; waited += 50) {
        if (capture.Count(tsm::log::WARNING, "Not a picture") >= 1 &&
            capture.Count(tsm::log::WARNING, "Failed to download data") >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "Not a picture"), 1);
    EXPECT_GE(capture.Count(tsm::log::WARNING, "Failed to download data"), 2);
    m_ClientEngine.Stop();

    for (const Case& each : cases) {
        SCOPED_TRACE(each.uuid);
        auto row = Row(each.uuid);
        ASSERT_TRUE(row);
        // A server offering only ContentDirectory and ConnectionManager, recognised by its name.
        EXPECT_EQ(row->IPAddress, each.address);
        EXPECT_EQ(row->DeviceFriendlyName, "Toy Media Server");
        EXPECT_EQ(row->DeviceModel, "Toy Server");
        EXPECT_EQ(row->DeviceManufacturer, "Toy Maker");
        EXPECT_EQ(row->DeviceDefinition, "toyserver");
        EXPECT_TRUE(row->DeviceAccess);
        // Every toy gets a row; a refused icon only leaves it without a thumbnail.
        EXPECT_EQ(row->ThumbnailID > 0, each.stored);
    }
    EXPECT_FALSE(Row(kLampUuid));
    EXPECT_FALSE(elsewhere.Asked());
    EXPECT_EQ(ThumbnailCount(), 1);
}

// Our own server answers the same searches: its devices are no client of it, so
// they get no row (which the desktop would list as a renderer and a transcoding target).
TEST_F(RendererListenerTest, OurOwnServerIsNotRecorded) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    StartListener();
    // The two devices differ only in UUID and model name, so the second one shows that the model
    // name is what keeps the first out.
    for (const bool ours : {true, false}) {
        const std::string uuid = ours ? "7c0ffee0-0000-4000-8000-0000000000e7" : "7c0ffee0-0000-4000-8000-0000000000e8";
        auto server = std::make_shared<upnp::DeviceData>();
        server->SetUUID(uuid);
        server->SetURLBase("http://127.0.0.1:49152/");
        server->SetFriendlyName("Media");
        server->SetModelName(ours ? CDBMediaServer::kModelName : "Another Server");
        server->AddServiceData(std::make_shared<upnp::Service>(server.get(),
                                                               "urn:schemas-upnp-org:service:ContentDirectory:1",
                                                               "urn:upnp-org:serviceId:ContentDirectory", "CDS"));
        // Called directly and not through the network, so the row can be checked as soon as the
        // call returns.
        m_Listener->OnDeviceAdded(server);
        EXPECT_EQ(static_cast<bool>(Row(uuid)), !ours) << uuid;
    }
}

TEST_F(RendererListenerTest, TransportActionsOfEventsAreOnlyAdded) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    constexpr const char* kUuid = "7c0ffee0-0000-4000-8000-0000000000e1";
    auto renderer = std::make_shared<ToyRenderer>(kUuid, "127.0.0.1");
    ASSERT_EQ(m_DeviceEngine.AddDevice(renderer), kResultSuccess);
    ASSERT_EQ(m_DeviceEngine.Start(), kResultSuccess);
    StartListener();
    ASSERT_TRUE(m_Listener->WaitAdded(kUuid));
    auto row = Row(kUuid);
    ASSERT_TRUE(row);
    // Nothing has been subscribed to yet, so no event has supplied any actions.
    EXPECT_EQ(row->ActionsMask, 0);
    // The toy renderer matches neither Identity in the devices file and so falls back to the
    // generic definition.
    EXPECT_EQ(row->DeviceDefinition, "0");

    // A definition the user did not fix follows the device's names when it is met again.
    row->DeviceDefinition = "chosen";
    // This flag makes the difference from the gmediarender test, where the same definition
    // "chosen" was static and survived the next meeting.
    row->StaticDevice = false;
    CDBConfig::GetDB(true, false)->UpdateDevice(*row);
    m_Listener->OnDeviceAdded(m_ControlPoint->FindDevice(kUuid));
    EXPECT_EQ(Row(kUuid)->DeviceDefinition, "0");

    // Whoever subscribes (the desktop's media controller), the listener reads the events.
    upnp::Service* transport =
        m_ControlPoint->FindDevice(kUuid)->FindServiceByType("urn:schemas-upnp-org:service:AVTransport:1");
    ASSERT_NE(transport, nullptr);
    ASSERT_EQ(m_ControlPoint->Subscribe(transport), kResultSuccess);
    // The first event: "Play" gives play and stop.
    row = WaitRow(kUuid, [](const CDBDevice& r) { return r.ActionsMask != 0; });
    // The bits are 1 for play, 2 for pause and 4 for stop, so "Play" gives 5.
    EXPECT_EQ(row->ActionsMask, 1 | 4);

    // Each later value may add bits, none clears one.
    const struct {
        const char* actions;
        // The mask expected after this step, with the bits of earlier steps included. " pause , "
        // turns 5 into 7 despite its lower case, spaces and empty last entry; the later values,
        // even the empty one, leave it at 7.
        int mask;
    } steps[] = {
        {" pause , ", 1 | 2 | 4},
        {"Stop", 1 | 2 | 4},
        {"Seek,X_DLNA_SeekTime", 1 | 2 | 4},
        {"", 1 | 2 | 4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.actions);
        // Read before the change, so that even an event that arrives at once is counted as new.
        const int handled = m_Listener->Events();
        // The state's text differs at every step, so each call really changes a value.
        renderer->SetTransport(std::string("STATE_") + step.actions, step.actions);
        ASSERT_TRUE(m_Listener->WaitEvents(handled + 1));
        EXPECT_EQ(Row(kUuid)->ActionsMask, step.mask);
    }
    // The result depends on the given list alone: "Pause" gives 2 here, although the row already
    // holds 7. Upper and lower case make no difference.
    EXPECT_EQ(CDBMediaServerListener::ActionsMaskOf(kUuid, "PLAY"), 1 | 4);
    EXPECT_EQ(CDBMediaServerListener::ActionsMaskOf(kUuid, "Pause"), 2);
}

}  // namespace
}  // namespace tsm::test
