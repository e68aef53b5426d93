// The media server on each range of addresses home networks use, at the masks
// those networks have: a renderer anywhere in the server's network gets the
// description, one of another subnet that reaches the server through the same
// wire gets the refusal of another network (500) and leaves no renderer row.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MediaServerTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Log.h"
#include "support/NetNamespace.h"

namespace tsm::test {
namespace {

constexpr int kRangesPort = 53300;

struct HomeRange {
    const char* name;
    const char* ours;  // the server's address on its network of `prefix`
    int prefix;
    const char* renderer;  // in the network, far from ours where the mask allows
    const char* outsider;  // of another subnet, next to the network's edge
};

// The case's name in the test's name and in a failure.
void PrintTo(const HomeRange& range, std::ostream* out) { *out << range.name; }

class HomeRangesTest : public PeerServerTest {
protected:
    // The server on ours/prefix; the peer has the renderer's address on that
    // network and the outsider's as a host of its own, reached from our side
    // over the same wire.
    void StartOn(const std::string& ours, int prefix, const std::string& renderer, const std::string& outsider) {
        OpenLibrary(ours, renderer, prefix);
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(m_Peer->AddPeerAddress(outsider, 32));
        const ProcessResult route =
            RunProcess({"ip", "route", "add", outsider + "/32", "dev", PeerNamespace::kLocalInterface}, 10000);
        ASSERT_EQ(route.exitCode, 0) << route.output;
        StartServer(WriteTestDevices(m_Data.Path()), kRangesPort);
    }

    // The status of a description request from one of the peer's addresses.
    int Description(const std::string& from) {
        const std::string url =
            "http://" + m_Peer->LocalAddress() + ":" + std::to_string(kRangesPort) + "/DeviceDescription.xml";
        const ProcessResult curl = RunProcess(m_Peer->Exec({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                                            "--max-time", "20", "--interface", from, url}),
                                              30000);
        return std::atoi(curl.output.c_str());
    }

    bool HasRow(const std::string& address) {
        std::unique_ptr<CDBDevice> row;
        return CDBConfig::GetDB(true, false)->GetDeviceByIP(address, row) && row;
    }
};

class HomeRangeTest : public HomeRangesTest, public ::testing::WithParamInterface<HomeRange> {};

TEST_P(HomeRangeTest, TheNetworksRendererIsServedAndAnotherSubnetsIsRefused) {
    const HomeRange& range = GetParam();
    StartOn(range.ours, range.prefix, range.renderer, range.outsider);
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(Description(range.outsider), 500);
    EXPECT_FALSE(HasRow(range.outsider)) << "a refusal leaves no renderer row";
    EXPECT_EQ(Description(range.renderer), 200);
    EXPECT_TRUE(HasRow(range.renderer));
}

INSTANTIATE_TEST_SUITE_P(Ranges, HomeRangeTest,
                         ::testing::Values(HomeRange{"Router192", "192.168.1.10", 24, "192.168.1.254", "192.168.2.7"},
                                           HomeRange{"Wide192", "192.168.4.2", 16, "192.168.200.9", "192.169.0.4"},
                                           HomeRange{"Ten", "10.0.0.7", 8, "10.200.30.40", "11.0.0.7"},
                                           HomeRange{"OneSevenTwo", "172.16.0.10", 12, "172.31.255.200", "172.32.0.5"},
                                           HomeRange{"LinkLocal", "169.254.10.1", 16, "169.254.200.3", "169.255.0.3"}),
                         [](const ::testing::TestParamInfo<HomeRange>& info) { return std::string(info.param.name); });

// Every request is first checked against the network the server started on; the
// description checks the request again against the interface as it is now. A
// network whose mask narrows while the server runs leaves a renderer outside it,
// refused by that second check.
TEST_F(HomeRangesTest, ARendererLeftOutsideANarrowedNetworkGetsNoDescription) {
    const std::string ours = "192.168.1.10";
    const std::string outsider = "192.168.1.200";  // in the /24, not in the /25 after the change
    OpenLibrary(ours, "192.168.1.20");
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(m_Peer->AddPeerAddress(outsider));
    StartServer(WriteTestDevices(m_Data.Path()), kRangesPort);
    if (HasFatalFailure()) return;

    // The same address with a narrower mask; the half left out stays reachable
    // over the same wire, as a second subnet there.
    const std::string host = PeerNamespace::kLocalInterface;
    for (const std::vector<std::string>& change :
         {std::vector<std::string>{"ip", "addr", "del", ours + "/24", "dev", host},
          std::vector<std::string>{"ip", "addr", "add", ours + "/25", "dev", host},
          std::vector<std::string>{"ip", "route", "add", "192.168.1.128/25", "dev", host}}) {
        const ProcessResult done = RunProcess(change, 10000);
        ASSERT_EQ(done.exitCode, 0) << done.output;
    }
    tsm::log::Capture log;
    EXPECT_EQ(Description(outsider), 500);
    EXPECT_EQ(log.Count(tsm::log::INFO, "Wrong subnet: " + outsider), 1);
    EXPECT_FALSE(HasRow(outsider)) << "a refusal leaves no renderer row";
    EXPECT_EQ(Description(m_Peer->PeerAddress()), 200);
}

}  // namespace
}  // namespace tsm::test
