/*
 * Turns the system's flat address list, which has one entry per address, into one record per
 * interface, and answers lookups from it. ListNetworkInterfaces does the filtering and grouping,
 * and FindInterfaceOfAddress searches its result. Nothing is cached, so each call sees the
 * interfaces as they are at that moment and pays for a new enumeration. IsInSubnet works on its
 * texts alone.
 */
#include "platform/upnp/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/http/HttpUrl.h"

namespace tsm::upnp {

namespace {

// Gives an empty text for a null or non-IPv4 address, so an entry without a netmask is still
// listed, with an empty netmask.
std::string Dotted(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET) return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

}  // namespace

bool NetworkInterface::IsLoopback() const { return flags & IFF_LOOPBACK; }
bool NetworkInterface::IsMulticast() const { return flags & IFF_MULTICAST; }
bool NetworkInterface::IsBroadcast() const { return flags & IFF_BROADCAST; }
bool NetworkInterface::IsPointToPoint() const { return flags & IFF_POINTOPOINT; }

std::vector<NetworkInterface> ListNetworkInterfaces(bool includeLoopback) {
    std::vector<NetworkInterface> interfaces;
    ListNetworkInterfaces(includeLoopback, interfaces);
    return interfaces;
}

bool ListNetworkInterfaces(bool includeLoopback, std::vector<NetworkInterface>& interfaces) {
    // Emptied before the system call, so a failure leaves no entries of an earlier call behind.
    interfaces.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP)) continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) && !includeLoopback) continue;
        std::string address = Dotted(entry->ifa_addr);
        if (address.empty() || address == "0.0.0.0") continue;
        // Looked up again for each entry, because a push_back may move the records and leave an
        // older pointer dangling. An interface with two addresses comes up twice and gets one
        // record with two addresses; its flags are those of its first accepted entry.
        NetworkInterface* target = nullptr;
        for (NetworkInterface& known : interfaces) {
            if (known.name == entry->ifa_name) target = &known;
        }
        if (!target) {
            interfaces.push_back({entry->ifa_name, ::if_nametoindex(entry->ifa_name), entry->ifa_flags, {}});
            target = &interfaces.back();
        }
        target->addresses.push_back({address, Dotted(entry->ifa_netmask)});
    }
    ::freeifaddrs(list);
    return true;
}

bool FindInterfaceOfAddress(const std::string& address, NetworkInterface& found, NetworkAddress& entry) {
    for (const NetworkInterface& candidate : ListNetworkInterfaces(true)) {
        for (const NetworkAddress& own : candidate.addresses) {
            if (own.address == address) {
                found = candidate;
                entry = own;
                return true;
            }
        }
    }
    return false;
}

bool IsInSubnet(const std::string& address, const std::string& network, const std::string& netmask) {
    unsigned a = 0, n = 0, m = 0;
    if (!http::ParseIPv4(address, a) || !http::ParseIPv4(network, n) || !http::ParseIPv4(netmask, m)) return false;
    return (a & m) == (n & m);
}

}  // namespace tsm::upnp
