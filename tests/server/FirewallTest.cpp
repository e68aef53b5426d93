// The "firewall" verb: nftables rules applied for real inside the test's own
// network namespace and read back; ufw and firewalld command lines recorded; a
// host without any firewall tool gets the rules printed and exit code 3.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <thread>

#include "ServerTestSupport.h"
#include "platform/http/HttpResult.h"
#include "platform/os/Firewall.h"
#include "platform/os/Ipv4Networks.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/SsdpSearchTask.h"
#include "platform/upnp/UpnpEngine.h"
#include "server/ServerFirewall.h"
#include "server/TesmarinMediaServer.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

extern char** environ;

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
    // No address at all still opens the configured port.
    const FirewallRequest alone = tsm::server::FirewallRequestFor(60000, {});
    EXPECT_EQ(alone.ports[2].first, 60000u);
    EXPECT_EQ(alone.ports[2].last, 60000u);
}

// The sources are one set without overlaps, whatever networks the interfaces have:
// nftables refuses an interval set whose elements overlap.
TEST(Firewall, SourcesAreThePrivateRangesAndTheInterfacesNetworksWithoutOverlaps) {
    const std::vector<std::string> ranges = {"10.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12", "192.168.0.0/16"};
    struct Case {
        std::vector<tsm::upnp::NetworkInterface> interfaces;
        std::vector<std::string> sources;
    };
    const Case cases[] = {
        {{}, ranges},
        // Inside a range, or the range itself.
        {{Interface("192.168.1.20", "255.255.255.0"), Interface("10.1.2.3", "255.0.0.0"),
          Interface("172.16.5.5", "255.255.255.0"), Interface("169.254.7.7", "255.255.0.0")},
         ranges},
        // Wider than a range: it takes the range's place.
        {{Interface("172.16.5.5", "255.224.0.0")}, {"10.0.0.0/8", "169.254.0.0/16", "172.0.0.0/11", "192.168.0.0/16"}},
        // Public networks, one of them a single address; two halves of one network join.
        {{Interface("203.0.113.5", "255.255.255.0"), Interface("100.64.0.1", "255.255.255.255"),
          Interface("198.18.0.1", "255.255.255.128"), Interface("198.18.0.129", "255.255.255.128")},
         {"10.0.0.0/8", "100.64.0.1/32", "169.254.0.0/16", "172.16.0.0/12", "192.168.0.0/16", "198.18.0.0/24",
          "203.0.113.0/24"}},
        // Touching a range without being aligned to it: the union in aligned blocks.
        {{Interface("192.167.255.9", "255.255.255.0")},
         {"10.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12", "192.167.255.0/24", "192.168.0.0/16"}},
    };
    for (const Case& c : cases) {
        std::string interfaces;
        for (const auto& each : c.interfaces)
            interfaces += each.addresses[0].address + "/" + each.addresses[0].netmask + " ";
        EXPECT_EQ(tsm::server::FirewallRequestFor(53172, c.interfaces).sources, c.sources) << interfaces;
    }
    // The merge itself at the ends of the address space and with entries it cannot read.
    EXPECT_EQ(tsm::os::MergeIpv4Networks({"0.0.0.0/1", "128.0.0.0/1", "10.0.0.0/8"}),
              std::vector<std::string>{"0.0.0.0/0"});
    EXPECT_EQ(tsm::os::MergeIpv4Networks({"255.255.255.255", "255.255.255.254/32", "10.9.8.7/8", "10.0.0.0/33",
                                          "10.0.0.0/", "nonsense/8", ""}),
              (std::vector<std::string>{"10.0.0.0/8", "255.255.255.254/31"}));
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

// The cases of this program share one network namespace when they run in one
// process: each that changes the ruleset starts from an empty one, as a host
// without our rules has, and not from the host chain an earlier case left.
bool StartFromAnEmptyRuleset() { return ApplyNft("flush ruleset\n"); }

// Everything below changes a ruleset: only ever that of the test's own network namespace.
TEST(Firewall, NftablesTableIsAppliedReadBackAndUnchangedByASecondRun) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    Firewall firewall;
    if (firewall.Detect() != FirewallKind::kNftables) GTEST_SKIP() << "nft is not installed";
    ASSERT_TRUE(StartFromAnEmptyRuleset());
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

// The networks a home has, each on a link of its own to a peer that runs a renderer.
struct HomeNetwork {
    const char* address;  // ours
    int prefixLength;
    const char* peer;
    const char* element;  // what the address adds to the set of sources; null when a range holds it
};
struct HomeNetworks {
    const char* name;
    std::vector<HomeNetwork> networks;
};

void PrintTo(const HomeNetworks& networks, std::ostream* out) { *out << networks.name; }

class FirewallOnHomeNetworks : public ::testing::TestWithParam<HomeNetworks> {};

// A host whose own input chain drops what it does not accept: our table's accept
// opens nothing there, so the verb says so, ends with 4 and gives the rules for
// that chain. With them in place it succeeds, and a control point's search finds
// the renderer on every network: its answer comes back to a search port the rules
// name. Whatever the networks: an interface's network inside a private range once
// made nft refuse the whole set, and nothing was opened.
TEST_P(FirewallOnHomeNetworks, TheVerbOpensThePortsThroughAHostChainThatDrops) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (Firewall().Detect() != FirewallKind::kNftables) GTEST_SKIP() << "nft is not installed";
    if (::access("/usr/bin/gmediarender", X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    ASSERT_TRUE(StartFromAnEmptyRuleset());
    const std::vector<HomeNetwork>& networks = GetParam().networks;
    std::vector<std::unique_ptr<tsm::test::PeerNamespace>> peers;
    for (const HomeNetwork& network : networks) {
        peers.push_back(std::make_unique<tsm::test::PeerNamespace>(network.address, network.peer, network.prefixLength,
                                                                   int(peers.size())));
        ASSERT_TRUE(peers.back()->Ok()) << network.address;
    }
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
    std::string table;
    ASSERT_TRUE(Firewall().ListNftTable(table));
    std::vector<std::string> elements = {"10.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12", "192.168.0.0/16"};
    for (const HomeNetwork& network : networks)
        if (network.element) elements.push_back(network.element);
    for (const std::string& element : elements)
        EXPECT_NE(table.find(element), std::string::npos) << element << "\n" << table;

    // The renderers' announcements never leave their namespaces: only an answer to a
    // search can make them known, however long their announcement interval.
    std::vector<std::unique_ptr<tsm::test::PeerProcess>> renderers;
    std::vector<std::string> uuids;
    for (const auto& peer : peers) {
        ASSERT_TRUE(ApplyNft(
            "table inet quiet {\n\tchain output {\n\t\ttype filter hook output priority filter; policy accept;\n"
            "\t\tip daddr 239.255.255.250 udp dport 1900 drop\n\t}\n}\n",
            peer->Exec({})));
        uuids.push_back("7e1b6f1c-0000-4000-8000-00000000f10" + std::to_string(uuids.size()));
        renderers.push_back(std::make_unique<tsm::test::PeerProcess>(
            peer->Exec({"/usr/bin/gmediarender", "-I", peer->PeerInterface(), "-u", uuids.back(), "-f", "Firewalled",
                        "--gstout-audiosink=fakesink", "--gstout-videosink=fakesink"})));
        ASSERT_TRUE(renderers.back()->Started());
    }
    // Ready when they listen for descriptions and searches.
    const auto listening = [&](const tsm::test::PeerNamespace& peer, const char* option, const char* text) {
        for (int i = 0; i < 600; ++i) {
            if (tsm::test::RunProcess(peer.Exec({"ss", "-H", option}), 10000).output.find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    for (std::size_t i = 0; i < peers.size(); ++i) {
        // It says so once its UPnP side has started (it retries while the link is still coming up).
        ASSERT_TRUE(renderers[i]->WaitForOutput("Ready for rendering.", 90000)) << renderers[i]->Output();
        ASSERT_TRUE(listening(*peers[i], "-ltn", "LISTEN")) << renderers[i]->Output();
        ASSERT_TRUE(listening(*peers[i], "-lun", ":1900")) << renderers[i]->Output();
    }

    tsm::upnp::UpnpEngine engine;
    auto controlPoint = std::make_shared<tsm::upnp::ControlPoint>();
    ASSERT_EQ(engine.AddCtrlPoint(controlPoint), tsm::kResultSuccess);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(engine.Start(), tsm::kResultSuccess);
    const auto allFound = [&] {
        for (const std::string& uuid : uuids)
            if (!controlPoint->FindDevice(uuid)) return false;
        return true;
    };
    bool found = false;
    // The control point searches once on start and again only after 50 s.
    while (!(found = allFound()) && std::chrono::steady_clock::now() - start < std::chrono::seconds(40))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t i = 0; i < uuids.size(); ++i)
        EXPECT_TRUE(controlPoint->FindDevice(uuids[i]))
            << "no answer to the search came through from " << networks[i].peer << "\n"
            << renderers[i]->Output();
    if (found) std::printf("The renderers were found by search after %.2f s\n", seconds);
    engine.Stop();
}

// Each with a peer on the same network; 198.18.0.0/24 stands for a public network.
INSTANTIATE_TEST_SUITE_P(
    Addresses, FirewallOnHomeNetworks,
    ::testing::Values(HomeNetworks{"Home192", {{"192.168.1.20", 24, "192.168.1.21", nullptr}}},
                      HomeNetworks{"Ten24", {{"10.0.0.7", 24, "10.0.0.8", nullptr}}},
                      HomeNetworks{"Ten8", {{"10.1.2.3", 8, "10.1.2.4", nullptr}}},
                      HomeNetworks{"Range172", {{"172.16.5.5", 12, "172.16.5.6", nullptr}}},
                      HomeNetworks{"Net172", {{"172.16.5.5", 24, "172.16.5.6", nullptr}}},
                      HomeNetworks{"LinkLocal", {{"169.254.7.7", 16, "169.254.7.8", nullptr}}},
                      HomeNetworks{"Public198", {{"198.18.0.5", 24, "198.18.0.6", "198.18.0.0/24"}}},
                      HomeNetworks{
                          "TwoAtOnce",
                          {{"192.168.1.20", 24, "192.168.1.21", nullptr}, {"10.0.0.7", 24, "10.0.0.8", nullptr}}}),
    [](const ::testing::TestParamInfo<HomeNetworks>& info) { return std::string(info.param.name); });

// Holds a table of our name that this session owns (nftables' "flags owner", as
// programs that manage a firewall make them): nft refuses anyone else's change
// to it while the session lives.
class OwnedTable {
public:
    OwnedTable() {
        // A table of the name made by an earlier test of this process is no one's.
        tsm::test::RunProcess({"/usr/sbin/nft", "delete", "table", "inet", Firewall::kNftTable}, 10000);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("/usr/sbin/nft"), const_cast<char*>("-i"), nullptr};
        if (::posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv, environ) != 0) m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        m_Input = fds[1];
        const std::string command = std::string("add table inet ") + Firewall::kNftTable + " { flags owner; }\n";
        if (m_Pid < 0 || ::write(m_Input, command.data(), command.size()) != ssize_t(command.size())) return;
        for (int i = 0; i < 300 && !m_Ok; ++i) {
            m_Ok = tsm::test::RunProcess({"/usr/sbin/nft", "list", "table", "inet", Firewall::kNftTable}, 10000)
                       .output.find("flags owner") != std::string::npos;
            if (!m_Ok) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~OwnedTable() {
        // The end of its input ends the session, and the table with it.
        if (m_Input >= 0) ::close(m_Input);
        if (m_Pid > 0) ::waitpid(m_Pid, nullptr, 0);
    }
    bool Ok() const { return m_Ok; }

private:
    pid_t m_Pid = -1;
    int m_Input = -1;
    bool m_Ok = false;
};

// When nft refuses, its own words say why: the verb logs them, prints them with the
// rules to open by hand, and ends with 3.
TEST(Firewall, ARefusalByNftIsToldInNftsOwnWords) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (Firewall().Detect() != FirewallKind::kNftables) GTEST_SKIP() << "nft is not installed";
    ASSERT_TRUE(StartFromAnEmptyRuleset());
    OwnedTable owned;
    ASSERT_TRUE(owned.Ok()) << "this kernel keeps no owned tables";
    tsm::test::ServerProcess refused({"firewall"});
    EXPECT_EQ(refused.Wait(30000), 3) << refused.Output();
    const std::string output = refused.Output();
    EXPECT_NE(output.find("Firewall rules not applied: /usr/sbin/nft ended with 1"), std::string::npos) << output;
    // nft's words: a log line of their own, and printed above the rules.
    const std::string words = "Error: Could not process rule: Operation not permitted";
    const std::size_t printed = output.find("\n  ");
    ASSERT_NE(printed, std::string::npos) << output;
    EXPECT_NE(output.find(words, printed), std::string::npos) << output;
    EXPECT_LT(output.find(words), printed) << "logged before the message\n" << output;
    EXPECT_NE(output.find("Open these ports in the firewall:\nallow udp port 1900 from 10.0.0.0/8"), std::string::npos)
        << output;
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
