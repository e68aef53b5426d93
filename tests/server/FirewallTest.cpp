// The "firewall" verb: nftables rules applied for real inside the test's own
// network namespace and read back; ufw and firewalld command lines recorded; a
// host without any firewall tool gets the rules printed and exit code 3.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <memory>

#include "ServerTestSupport.h"
#include "platform/os/Firewall.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "server/ServerFirewall.h"
#include "server/TesmarinMediaServer.h"
#include "support/NetNamespace.h"

namespace {

using tsm::os::Firewall;
using tsm::os::FirewallKind;
using tsm::os::FirewallRequest;

tsm::upnp::NetworkInterface Interface(const char* address, const char* netmask) {
    tsm::upnp::NetworkInterface networkInterface;
    networkInterface.name = "eth";
    networkInterface.addresses.push_back({address, netmask});
    return networkInterface;
}

TEST(Firewall, RequestCoversDiscoveryAndOneServerPortPerAddressFromLocalNetworksOnly) {
    const FirewallRequest request =
        tsm::server::FirewallRequestFor(53172, {Interface("198.18.0.1", "255.255.255.0"),
                                                Interface("192.168.1.20", "255.255.255.0")});
    ASSERT_EQ(request.ports.size(), 3u);
    EXPECT_EQ(request.ports[0].protocol + std::to_string(request.ports[0].first), "udp1900");
    EXPECT_EQ(request.ports[1].protocol + std::to_string(request.ports[1].first), "tcp2869");
    EXPECT_EQ(request.ports[2].first, 53172u);
    EXPECT_EQ(request.ports[2].last, 53173u);
    const std::vector<std::string> sources = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16",
                                              "198.18.0.0/24", "192.168.1.0/24"};
    EXPECT_EQ(request.sources, sources);
    // No address at all still opens the configured port.
    const FirewallRequest alone = tsm::server::FirewallRequestFor(60000, {});
    EXPECT_EQ(alone.ports[2].first, 60000u);
    EXPECT_EQ(alone.ports[2].last, 60000u);
}

TEST(Firewall, UfwAndFirewalldGetOneRulePerPortAndNetwork) {
    FirewallRequest request;
    request.ports = {{1900, 1900, "udp", "Tesmarin Media"}, {53172, 53173, "tcp", "Tesmarin Media Server"}};
    request.sources = {"10.0.0.0/8", "192.168.0.0/16"};
    const std::vector<std::string> ufw = {
        "ufw allow proto udp from 10.0.0.0/8 to any port 1900 comment Tesmarin Media",
        "ufw allow proto udp from 192.168.0.0/16 to any port 1900 comment Tesmarin Media",
        "ufw allow proto tcp from 10.0.0.0/8 to any port 53172:53173 comment Tesmarin Media Server",
        "ufw allow proto tcp from 192.168.0.0/16 to any port 53172:53173 comment Tesmarin Media Server",
    };
    const std::vector<std::string> firewalld = {
        "firewall-cmd --permanent --add-rich-rule=rule family=\"ipv4\" source address=\"10.0.0.0/8\" port "
        "port=\"1900\" protocol=\"udp\" accept",
        "firewall-cmd --permanent --add-rich-rule=rule family=\"ipv4\" source address=\"192.168.0.0/16\" port "
        "port=\"1900\" protocol=\"udp\" accept",
        "firewall-cmd --permanent --add-rich-rule=rule family=\"ipv4\" source address=\"10.0.0.0/8\" port "
        "port=\"53172-53173\" protocol=\"tcp\" accept",
        "firewall-cmd --permanent --add-rich-rule=rule family=\"ipv4\" source address=\"192.168.0.0/16\" port "
        "port=\"53172-53173\" protocol=\"tcp\" accept",
        "firewall-cmd --reload",
    };
    for (const auto& [kind, expected] : {std::pair{FirewallKind::kUfw, ufw}, std::pair{FirewallKind::kFirewalld, firewalld}}) {
        auto runner = std::make_shared<tsm::test::RecordingRunner>();
        Firewall firewall(runner);
        std::string error;
        EXPECT_TRUE(firewall.Apply(kind, request, error)) << error;
        EXPECT_EQ(runner->Lines(), expected);
    }
    // A refused rule stops the run and is reported.
    auto refusing = std::make_shared<tsm::test::RecordingRunner>();
    refusing->Script("allow", {{1, ""}});
    Firewall firewall(refusing);
    std::string error;
    EXPECT_FALSE(firewall.Apply(FirewallKind::kUfw, request, error));
    EXPECT_EQ(refusing->Lines().size(), 1u);
    EXPECT_NE(error.find("ended with 1"), std::string::npos) << error;
}

// Everything below changes a ruleset: only ever that of the test's own network namespace.
TEST(Firewall, NftablesTableIsAppliedReadBackAndUnchangedByASecondRun) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    Firewall firewall;
    if (firewall.Detect() != FirewallKind::kNftables) GTEST_SKIP() << "nft is not installed";
    const FirewallRequest request = tsm::server::FirewallRequestFor(53172, {Interface("198.18.0.1", "255.255.255.0")});
    std::string error;
    ASSERT_TRUE(firewall.Apply(FirewallKind::kNftables, request, error)) << error;
    std::string first;
    ASSERT_TRUE(firewall.ListNftTable(first));
    for (const char* rule : {"table inet tesmarin_media", "198.18.0.0/24", "192.168.0.0/16",
                             "ip saddr @local_ipv4 udp dport 1900 accept comment \"Tesmarin Media\"",
                             "ip saddr @local_ipv4 tcp dport 2869 accept",
                             "ip saddr @local_ipv4 tcp dport 53172 accept comment \"Tesmarin Media Server\"",
                             "hook input priority filter - 10; policy accept;"})
        EXPECT_NE(first.find(rule), std::string::npos) << rule << "\n" << first;

    ASSERT_TRUE(firewall.Apply(FirewallKind::kNftables, request, error)) << error;
    std::string second;
    ASSERT_TRUE(firewall.ListNftTable(second));
    EXPECT_EQ(second, first);

    // The verb itself, as root, lands on the same table.
    EXPECT_EQ(CTesmarinMediaServer(false).OpenFirewall(), 0);
    std::string verb;
    ASSERT_TRUE(firewall.ListNftTable(verb));
    EXPECT_NE(verb.find("udp dport 1900 accept"), std::string::npos) << verb;
    const tsm::test::ProcessResult ruleset = tsm::test::RunProcess({"/usr/sbin/nft", "list", "tables"}, 10000);
    EXPECT_EQ(ruleset.output, "table inet tesmarin_media\n");
}

// Hides the nft program from the child, as on a host without it.
void HideNft() {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(120);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(121);
    if (::mount("/dev/null", "/usr/sbin/nft", nullptr, MS_BIND, nullptr) != 0) ::_exit(122);
}

TEST(Firewall, WithoutAnyFirewallToolTheRulesArePrintedAndTheVerbEndsWithThree) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::test::ServerProcess server({"FireWall"}, HideNft);
    const int code = server.Wait(30000);
    if (code >= 120 && code <= 122) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 3) << server.Output();
    for (const char* line : {"allow udp port 1900 from 10.0.0.0/8", "allow tcp port 2869 from", "(Tesmarin Media Server)"})
        EXPECT_NE(server.Output().find(line), std::string::npos) << line << "\n" << server.Output();
}

}  // namespace
