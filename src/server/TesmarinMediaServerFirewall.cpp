// "firewall": lets SSDP discovery and the server's HTTP ports through the host's
// firewall, for hosts of the local networks only.
#include <arpa/inet.h>

#include <cstdio>

#include "core/Database/Config/DBConfig.h"
#include "platform/os/Firewall.h"
#include "platform/os/Ipv4Networks.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/SsdpSearchTask.h"
#include "server/AdminRights.h"
#include "server/ServerFirewall.h"
#include "server/ServerLog.h"
#include "server/TesmarinMediaServer.h"

namespace tsm::server {

namespace {

// The network of an interface address in CIDR form; "" for a malformed pair.
std::string NetworkOf(const std::string& address, const std::string& netmask) {
    in_addr host;
    in_addr mask;
    if (::inet_pton(AF_INET, address.c_str(), &host) != 1 || ::inet_pton(AF_INET, netmask.c_str(), &mask) != 1)
        return std::string();
    const uint32_t bits = ntohl(mask.s_addr);
    int prefix = 0;
    while (prefix < 32 && (bits & (0x80000000u >> prefix))) ++prefix;
    in_addr network;
    network.s_addr = host.s_addr & mask.s_addr;
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &network, text, sizeof text);
    return tsm::str::Format("%s/%d", text, prefix);
}

}  // namespace

tsm::os::FirewallRequest FirewallRequestFor(int firstPort, const std::vector<tsm::upnp::NetworkInterface>& interfaces) {
    tsm::os::FirewallRequest request;
    // One device per interface address, on consecutive ports from the configured one.
    size_t addresses = 0;
    for (const tsm::upnp::NetworkInterface& networkInterface : interfaces)
        addresses += networkInterface.addresses.size();
    const unsigned first = static_cast<unsigned>(firstPort);
    const unsigned last = first + static_cast<unsigned>(addresses > 1 ? addresses - 1 : 0);
    request.ports.push_back({1900, 1900, "udp", "Tesmarin Media"});
    request.ports.push_back({2869, 2869, "tcp", "Tesmarin Media"});
    request.ports.push_back({first, last, "tcp", "Tesmarin Media Server"});
    // The answers to the control points' searches (the server's and the desktop program's).
    request.ports.push_back({tsm::upnp::SsdpSearchTask::kFirstSearchPort, tsm::upnp::SsdpSearchTask::kLastSearchPort,
                             "udp", "Tesmarin Media"});
    // The private and link-local ranges and the networks of the host's own addresses
    // (public ones too), as one set: most home networks lie inside a private range.
    std::vector<std::string> networks = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16"};
    for (const tsm::upnp::NetworkInterface& networkInterface : interfaces) {
        for (const tsm::upnp::NetworkAddress& address : networkInterface.addresses)
            networks.push_back(NetworkOf(address.address, address.netmask));
    }
    request.sources = tsm::os::MergeIpv4Networks(networks);
    return request;
}

}  // namespace tsm::server

int CTesmarinMediaServer::OpenFirewall() {
    static constexpr const char* kFunction = "CTesmarinMediaServer::OpenFirewall";
    if (!tsm::server::HasAdminRights("firewall")) return 1;
    std::string name = "Tesmarin Media";
    int port = 53172;
    if (CDBConfig* config = CDBConfig::GetDB(true, false)) config->GetServerNamePort(name, port);
    CDBConfig::ReleaseDB(false);
    const tsm::os::FirewallRequest request =
        tsm::server::FirewallRequestFor(port, tsm::upnp::ListNetworkInterfaces(false));

    tsm::os::Firewall firewall;
    const tsm::os::FirewallKind kind = firewall.Detect();
    if (kind == tsm::os::FirewallKind::kNone) {
        SERVER_LOG(SEVERE, kFunction, "No firewall tool (nft, ufw, firewall-cmd) manages this host");
        std::printf("Open these ports in the firewall:\n%s", tsm::os::Firewall::Describe(request).c_str());
        std::fflush(stdout);
        return 3;
    }
    std::string error;
    std::string toolOutput;
    if (!firewall.Apply(kind, request, error, &toolOutput)) {
        SERVER_LOG(SEVERE, kFunction, "Firewall rules not applied: %s", error.c_str());
        // The tool's own words say why (a conflicting element, a table another program owns).
        std::string said;
        for (std::string line : tsm::str::Split(toolOutput, '\n')) {
            tsm::str::TrimRight(line);
            if (line.empty()) continue;
            SERVER_LOG(SEVERE, kFunction, "%s", line.c_str());
            said += "  " + line + "\n";
        }
        std::printf("Firewall rules not applied: %s\n%sOpen these ports in the firewall:\n%s", error.c_str(),
                    said.c_str(), tsm::os::Firewall::Describe(request).c_str());
        std::fflush(stdout);
        return 3;
    }
    // Our table's accept cannot overrule a drop in another table: a host chain that
    // drops by default must accept the ports itself, or nothing is open.
    std::vector<tsm::os::NftChain> dropping;
    if (kind == tsm::os::FirewallKind::kNftables && !firewall.DroppingInputChains(request, dropping))
        SERVER_LOG(WARNING, kFunction, "Could not read the host's nftables ruleset");
    if (!dropping.empty()) {
        std::string rules;
        for (const tsm::os::NftChain& chain : dropping) {
            SERVER_LOG(SEVERE, kFunction,
                       "The input chain \"%s\" of table %s %s drops by default what it does not accept: the ports "
                       "are not open until it accepts them",
                       chain.chain.c_str(), chain.family.c_str(), chain.table.c_str());
            rules += tsm::os::Firewall::HostChainRules(chain, request);
        }
        std::printf("The host's own firewall drops these ports; add these rules to it (nft -f FILE):\n%s",
                    rules.c_str());
        std::fflush(stdout);
        return 4;
    }
    for (const tsm::os::FirewallPorts& ports : request.ports)
        SERVER_LOG(INFO, kFunction, "Port %ld is now open in the firewall.", static_cast<long>(ports.first));
    return 0;
}
