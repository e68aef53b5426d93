#pragma once
// Opens ports in the host's firewall for hosts of the local networks, through
// whichever firewall tool manages the host: ufw when it is active, firewalld when
// it runs, else nftables in a table of our own that every run rebuilds whole
// (so running it again changes nothing). Every tool is started from an argument
// vector through a command runner; tests record the commands instead.
//
// An nftables "accept" ends the packet's walk through our table only: a drop in
// another table at the same hook still drops it. Hosts whose own ruleset drops by
// default must let these ports through in their own chain: DroppingInputChains
// finds such chains that do not yet, and HostChainRules says what to add there.

#include <memory>
#include <string>
#include <vector>

#include "platform/os/ServiceCommandRunner.h"

namespace tsm::os {

struct FirewallPorts {
    unsigned first = 0;
    unsigned last = 0;     // == first for a single port
    std::string protocol;  // "udp" or "tcp"
    std::string name;      // shown as the rule's comment
};

struct FirewallRequest {
    std::vector<FirewallPorts> ports;
    // IPv4 networks in CIDR form, "192.168.0.0/16", without overlaps (MergeIpv4Networks):
    // nftables refuses overlapping elements of an interval set.
    std::vector<std::string> sources;
};

enum class FirewallKind { kNone, kNftables, kUfw, kFirewalld };

// A base chain of the host's own nftables ruleset.
struct NftChain {
    std::string family;  // "ip", "inet"
    std::string table;
    std::string chain;
    bool operator==(const NftChain&) const = default;
};

class Firewall {
public:
    static constexpr const char* kNftTable = "tesmarin_media";

    // Null: the real tools through a SpawnCommandRunner.
    explicit Firewall(std::shared_ptr<ServiceCommandRunner> runner = nullptr);

    // The tool that manages this host's firewall, by the order above.
    FirewallKind Detect();
    // Applies the request with that tool; false with a text for the log on failure,
    // and in toolOutput what the tool that refused said (standard output and error).
    bool Apply(FirewallKind kind, const FirewallRequest& request, std::string& error,
               std::string* toolOutput = nullptr);
    // The rules as nftables shows our table now; false when it cannot be read.
    bool ListNftTable(std::string& text);

    // The IPv4 input chains of other tables than ours that drop by default and do
    // not accept every port of the request; false when the ruleset cannot be read.
    bool DroppingInputChains(const FirewallRequest& request, std::vector<NftChain>& chains);
    // Of `nft list ruleset` text: the chains above.
    static std::vector<NftChain> DroppingInputChainsOf(const std::string& ruleset, const FirewallRequest& request);
    // An nftables script that lets the request through such a chain, ahead of its other rules.
    static std::string HostChainRules(const NftChain& chain, const FirewallRequest& request);

    // What each tool is given.
    static std::string NftScript(const FirewallRequest& request);
    static std::vector<std::vector<std::string>> UfwCommands(const FirewallRequest& request);
    static std::vector<std::vector<std::string>> FirewalldCommands(const FirewallRequest& request);
    // The rules in words, one line each, for a host without any of the tools.
    static std::string Describe(const FirewallRequest& request);

private:
    int Run(const std::vector<std::string>& argv, std::string& output, int& error);

    std::shared_ptr<ServiceCommandRunner> m_Runner;
};

}  // namespace tsm::os
