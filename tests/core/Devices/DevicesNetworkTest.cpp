// Recognition with real peers inside network namespaces: the MAC address comes
// from the kernel's neighbour table, as the peer's own interface has it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Config/DBConfigTestSupport.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/http/HttpResult.h"
#include "platform/http/HttpServer.h"
#include "platform/runtime/Log.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

using tsm::test::PeerNamespace;
using tsm::test::RunProcess;

namespace {

// Answers every request with the recognised row: "MAC|row id|definition".
class RecognisingHandler : public tsm::http::HttpRequestHandler {
public:
    explicit RecognisingHandler(CDevices& devices) : m_Devices(devices) {}
    int SetupResponse(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context,
                      tsm::http::HttpResponse& response) override {
        auto device = m_Devices.GetDeviceHttp(request, context.localAddress, context.remoteAddress);
        response.SetContentType("text/plain");
        response.SetBody(device->MACAddress + "|" + std::to_string(device->ID) + "|" + device->DeviceDefinition);
        // As every request handler does: no connection outlives the HTTP thread.
        CDBConfig::ReleaseDB(false);
        return tsm::kResultSuccess;
    }

private:
    CDevices& m_Devices;
};

std::string Fetch(const std::vector<std::string>& argv) {
    tsm::test::ProcessResult result = RunProcess(argv, 20000);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

// The device definitions on a fresh configuration, recognising every request anew,
// and a peer network.
class DevicesNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSM_REQUIRE_PRIVATE_NETWORK();
        m_Data.emplace();
        CDBConfig::GetDB(true, true);
        m_Devices = std::make_unique<CDevices>(true, tsm::test::SourceDir() + "/data/TesmarinDevices.tsmx");
        ASSERT_TRUE(m_Devices->IsLoaded());
        m_Devices->SetRecognitionCacheTime(0);
        // A network of each case's own: the interface holding an address, and its
        // hardware address, are kept a few seconds, and an earlier case of this
        // process may have had the same address on an interface gone since.
        static int s_Cases = 0;
        const std::string network = "192.168." + std::to_string(20 + s_Cases++ % 200) + ".";
        m_Peer = std::make_unique<PeerNamespace>(network + "1", network + "2");
        ASSERT_TRUE(m_Peer->Ok());
    }
    void TearDown() override { CDBConfig::ReleaseDB(true); }

    std::optional<tsm::test::DataDirScope> m_Data;
    std::unique_ptr<CDevices> m_Devices;
    std::unique_ptr<PeerNamespace> m_Peer;
};

TEST_F(DevicesNetworkTest, APeerIsKnownByItsInterfacesMACAndLoopbackByItsAddress) {
    CDevices& devices = *m_Devices;
    const PeerNamespace& peer = *m_Peer;
    RecognisingHandler handler(devices);

    tsm::http::HttpServerConfig config;
    config.address = peer.LocalAddress();
    tsm::http::HttpServer server(config);
    server.AddHandler("/", &handler, true);
    ASSERT_EQ(server.Start(), 0);
    const std::string url = "http://" + peer.LocalAddress() + ":" + std::to_string(server.GetPort()) + "/";

    const std::string link = Fetch({"ip", "-n", peer.Name(), "link", "show", PeerNamespace::kPeerInterface});
    std::smatch ether;
    ASSERT_TRUE(std::regex_search(link, ether, std::regex("link/ether ([0-9a-f:]{17})"))) << link;
    const std::string body =
        Fetch(peer.Exec({"curl", "-s", "-S", "--max-time", "10", "-A", "VLC/3.0.19 LibVLC/3.0.19", url}));
    EXPECT_EQ(body.substr(0, body.find('|')), ether[1].str());
    EXPECT_NE(body.find("|vlc"), std::string::npos) << body;
    EXPECT_EQ(devices.GetMAC(peer.LocalAddress(), peer.PeerAddress()), ether[1].str());
    // A source address that no interface holds: the entry on any interface counts the second time.
    EXPECT_EQ(devices.GetMAC("192.168.7.7", peer.PeerAddress()), ether[1].str());
    server.Stop();

    config.address = "127.0.0.1";
    tsm::http::HttpServer loopback(config);
    loopback.AddHandler("/", &handler, true);
    ASSERT_EQ(loopback.Start(), 0);
    const std::string local = "http://127.0.0.1:" + std::to_string(loopback.GetPort()) + "/";
    const std::string first = Fetch({"curl", "-s", "-S", "--max-time", "10", local});
    const std::string second = Fetch({"curl", "-s", "-S", "--max-time", "10", local});
    EXPECT_EQ(first.substr(0, first.find('|')), "");
    EXPECT_EQ(first, second);
    EXPECT_NE(first, "|0|0");
    loopback.Stop();

    tsm::test::RawDB raw(m_Data->Path() + "TesmarinMediaConfig.tsm");
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Devices WHERE IPAddress='127.0.0.1'"), 1);
}

// A client on this machine itself comes from one of its own addresses, which has no
// neighbour entry: its MAC address is that of the interface holding the address, on
// the interface the request came in on or another one, and nothing is logged as lost.
TEST_F(DevicesNetworkTest, ARequestFromAnOwnAddressIsKnownByThatInterfacesMAC) {
    CDevices& devices = *m_Devices;
    const PeerNamespace& peer = *m_Peer;
    // A second interface of ours, with a hardware address of its own.
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"ip", "link", "add", "tsm-own", "type", "veth", "peer", "name", "tsm-own-peer"},
          {"ip", "link", "set", "tsm-own", "address", "02:00:5e:00:61:01"},
          {"ip", "addr", "add", "192.168.61.1/24", "dev", "tsm-own"},
          {"ip", "link", "set", "tsm-own-peer", "up"},
          {"ip", "link", "set", "tsm-own", "up"}})
        Fetch(step);
    const std::string link = Fetch({"ip", "link", "show", PeerNamespace::kLocalInterface});
    std::smatch ether;
    ASSERT_TRUE(std::regex_search(link, ether, std::regex("link/ether ([0-9a-f:]{17})"))) << link;
    RecognisingHandler handler(devices);
    tsm::http::HttpServerConfig config;
    config.address = peer.LocalAddress();
    tsm::http::HttpServer server(config);
    server.AddHandler("/", &handler, true);
    ASSERT_EQ(server.Start(), 0);
    const std::string url = "http://" + peer.LocalAddress() + ":" + std::to_string(server.GetPort()) + "/";

    tsm::log::Capture log;
    const struct {
        std::string source, mac;
    } cases[] = {{peer.LocalAddress(), ether[1].str()}, {"192.168.61.1", "02:00:5e:00:61:01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string body = Fetch({"curl", "-s", "-S", "--max-time", "10", "--interface", c.source, url});
        EXPECT_EQ(body.substr(0, body.find('|')), c.mac);
        EXPECT_EQ(devices.GetMAC(peer.LocalAddress(), c.source), c.mac);
    }
    EXPECT_EQ(log.Count(600, "Unable to retrieve MAC address"), 0);
    server.Stop();
}

}  // namespace
