// The "firewall" verb: nftables rules applied for real inside the test's own
// network namespace and read back; ufw and firewalld command lines recorded; a
// host without any firewall tool gets the rules printed and exit code 3.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "ServerTestSupport.h"
#include "platform/http/HttpResult.h"
#include "platform/os/Firewall.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/SsdpSearchTask.h"
#include "platform/upnp/UpnpEngine.h"
#include "server/ServerFirewall.h"
#include "server/TesmarinMediaServer.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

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
    const FirewallRequest request = tsm::server::FirewallRequestFor(
        53172, {Interface("198.18.0.1", "255.255.255.0"), Interface("192.168.1.20", "255.255.255.0")});
    ASSERT_EQ(request.ports.size(), 4u);
    EXPECT_EQ(request.ports[0].protocol + std::to_string(request.ports[0].first), "udp1900");
    EXPECT_EQ(request.ports[1].protocol + std::to_string(request.ports[1].first), "tcp2869");
    EXPECT_EQ(request.ports[2].first, 53172u);
    EXPECT_EQ(request.ports[2].last, 53173u);
    // The control points' searches are answered on ports of their own.
    EXPECT_EQ(request.ports[3].protocol, "udp");
    EXPECT_EQ(request.ports[3].first, tsm::upnp::SsdpSearchTask::kFirstSearchPort);
    EXPECT_EQ(request.ports[3].last, tsm::upnp::SsdpSearchTask::kLastSearchPort);
    const std::vector<std::string> sources = {"10.0.0.0/8",     "172.16.0.0/12", "192.168.0.0/16",
                                              "169.254.0.0/16", "198.18.0.0/24", "192.168.1.0/24"};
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
    for (const auto& [kind, expected] :
         {std::pair{FirewallKind::kUfw, ufw}, std::pair{FirewallKind::kFirewalld, firewalld}}) {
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

// Which chains of the host's own ruleset still drop the request, as `nft list ruleset` prints them.
TEST(Firewall, HostChainsThatDropByDefaultAreFoundUnlessTheyAcceptEveryPort) {
    FirewallRequest request;
    request.ports = {{1900, 1900, "udp", "Tesmarin Media"}, {53140, 53171, "udp", "Tesmarin Media"}};
    request.sources = {"198.18.0.0/24"};
    const std::string accepting =
        "\t\tip saddr { 198.18.0.0/24 } udp dport 1900 accept comment \"Tesmarin Media\"\n"
        "\t\tip saddr { 198.18.0.0/24 } udp dport 53140-53171 accept\n";
    struct Case {
        const char* family;
        const char* table;
        const char* head;
        std::string rules;
        bool drops;
    };
    const Case cases[] = {
        {"inet", "filter", "type filter hook input priority filter; policy drop;", "", true},
        {"ip", "filter", "type filter hook input priority filter; policy drop;", "\t\tct state established accept\n",
         true},
        {"inet", "filter", "type filter hook input priority filter; policy drop;", accepting, false},
        // One port of two accepted, or only a narrower range, is not enough.
        {"inet", "filter", "type filter hook input priority filter; policy drop;",
         "\t\tudp dport 1900 accept\n\t\tudp dport 53140-53150 accept\n", true},
        {"inet", "filter", "type filter hook input priority filter; policy accept;", "", false},
        {"inet", "filter", "type filter hook output priority filter; policy drop;", "", false},
        {"ip6", "filter", "type filter hook input priority filter; policy drop;", "", false},
        {"inet", Firewall::kNftTable, "type filter hook input priority filter; policy drop;", "", false},
    };
    for (const Case& c : cases) {
        const std::string ruleset = std::string("table ") + c.family + " " + c.table + " {\n\tchain INPUT {\n\t\t" +
                                    c.head + "\n" + c.rules + "\t}\n}\n";
        const std::vector<tsm::os::NftChain> chains = Firewall::DroppingInputChainsOf(ruleset, request);
        EXPECT_EQ(chains.size(), c.drops ? 1u : 0u) << ruleset;
        if (c.drops && chains.size() == 1) {
            EXPECT_EQ(chains[0], (tsm::os::NftChain{c.family, c.table, "INPUT"}));
            // The rules it is given are what makes it accept every port.
            std::string fixed = ruleset;
            for (const std::string& line : tsm::str::Split(Firewall::HostChainRules(chains[0], request), '\n'))
                fixed.insert(fixed.find("\t}"), "\t\t" + line.substr(line.find("ip saddr")) + "\n");
            EXPECT_TRUE(Firewall::DroppingInputChainsOf(fixed, request).empty()) << fixed;
        }
    }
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

bool ApplyNft(const std::string& script, const std::vector<std::string>& prefix = {}) {
    // A folder of its own: tests that run side by side (and other runs on the machine)
    // must not apply each other's rules from one shared file.
    const tsm::test::TempDir folder;
    const std::string path = folder.File("host-rules.nft");
    std::ofstream(path) << script;
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {"/usr/sbin/nft", "-f", path});
    const tsm::test::ProcessResult result = tsm::test::RunProcess(argv, 10000);
    EXPECT_EQ(result.exitCode, 0) << script << "\n" << result.output;
    return result.exitCode == 0;
}

// A host whose own input chain drops what it does not accept: our table's accept
// opens nothing there, so the verb says so, ends with 4 and gives the rules for
// that chain. With them in place it succeeds, and a control point's search finds
// a renderer: its answer comes back to a search port the rules name.
TEST(Firewall, AHostChainThatDropsByDefaultIsToldAndItsRulesLetSearchAnswersIn) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (Firewall().Detect() != FirewallKind::kNftables) GTEST_SKIP() << "nft is not installed";
    if (::access("/usr/bin/gmediarender", X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    tsm::test::PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    ASSERT_TRUE(
        ApplyNft("table inet host {\n\tchain input {\n\t\ttype filter hook input priority filter; policy drop;\n"
                 "\t\tiif \"lo\" accept\n\t\tct state established,related accept\n\t}\n}\n"));

    tsm::test::ServerProcess refused({"firewall"});
    EXPECT_EQ(refused.Wait(30000), 4) << refused.Output();
    EXPECT_NE(refused.Output().find("The input chain \"input\" of table inet host drops by default"), std::string::npos)
        << refused.Output();
    EXPECT_EQ(refused.Output().find("is now open"), std::string::npos) << refused.Output();
    std::string hostRules;
    for (const std::string& line : tsm::str::Split(refused.Output(), '\n'))
        if (line.rfind("insert rule inet host input ", 0) == 0) hostRules += line + "\n";
    ASSERT_NE(hostRules.find("udp dport 1900 accept"), std::string::npos) << refused.Output();
    ASSERT_TRUE(ApplyNft(hostRules));

    tsm::test::ServerProcess opened({"firewall"});
    // Both runs' words: the rules came from the first, the verdict from the second.
    EXPECT_EQ(opened.Wait(30000), 0) << "first run:\n"
                                     << refused.Output() << "\nrules applied:\n"
                                     << hostRules << "second run:\n"
                                     << opened.Output();
    EXPECT_NE(opened.Output().find("Port 1900 is now open in the firewall."), std::string::npos) << opened.Output();

    // The renderer's announcements never leave its namespace: only an answer to a
    // search can make it known, however long its announcement interval.
    ASSERT_TRUE(
        ApplyNft("table inet quiet {\n\tchain output {\n\t\ttype filter hook output priority filter; policy accept;\n"
                 "\t\tip daddr 239.255.255.250 udp dport 1900 drop\n\t}\n}\n",
                 peer.Exec({})));
    const char* uuid = "7e1b6f1c-0000-4000-8000-00000000f104";
    tsm::test::PeerProcess renderer(
        peer.Exec({"/usr/bin/gmediarender", "-I", peer.PeerInterface(), "-u", uuid, "-f", "Firewalled",
                   "--gstout-audiosink=fakesink", "--gstout-videosink=fakesink"}));
    ASSERT_TRUE(renderer.Started());
    // Ready when it listens for descriptions and searches.
    const auto listening = [&](const char* option, const char* text) {
        for (int i = 0; i < 600; ++i) {
            if (tsm::test::RunProcess(peer.Exec({"ss", "-H", option}), 10000).output.find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(listening("-ltn", "LISTEN")) << renderer.Output();
    ASSERT_TRUE(listening("-lun", ":1900")) << renderer.Output();

    tsm::upnp::UpnpEngine engine;
    auto controlPoint = std::make_shared<tsm::upnp::ControlPoint>();
    ASSERT_EQ(engine.AddCtrlPoint(controlPoint), tsm::kResultSuccess);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(engine.Start(), tsm::kResultSuccess);
    bool found = false;
    // The control point searches once on start and again only after 50 s.
    while (!found && std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
        found = controlPoint->FindDevice(uuid) != nullptr;
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(found) << "no answer to the search came through\n" << renderer.Output();
    std::printf("The renderer was found by search after %.2f s\n", seconds);
    engine.Stop();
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
    for (const char* line :
         {"allow udp port 1900 from 10.0.0.0/8", "allow tcp port 2869 from", "(Tesmarin Media Server)"})
        EXPECT_NE(server.Output().find(line), std::string::npos) << line << "\n" << server.Output();
}

}  // namespace
