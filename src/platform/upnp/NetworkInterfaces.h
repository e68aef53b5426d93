#pragma once
// The machine's IPv4 interfaces as getifaddrs lists them, in that order, with
// their addresses grouped per interface ("the first address entry" of an
// interface is addresses.front()).

#include <string>
#include <vector>

namespace tsm::upnp {

struct NetworkAddress {
    std::string address;  // dotted text
    std::string netmask;
};

struct NetworkInterface {
    std::string name;
    unsigned index = 0;
    unsigned flags = 0;  // IFF_* bits
    std::vector<NetworkAddress> addresses;

    bool IsLoopback() const;
    bool IsMulticast() const;
    bool IsBroadcast() const;
    bool IsPointToPoint() const;
};

// Interfaces that are up and have an IPv4 address other than 0.0.0.0.
std::vector<NetworkInterface> ListNetworkInterfaces(bool includeLoopback);
// The same into `interfaces`; false when the system refuses the list (no
// descriptor or memory left), which an empty list of a machine without
// networks is not.
bool ListNetworkInterfaces(bool includeLoopback, std::vector<NetworkInterface>& interfaces);

// The interface holding the address, with that address's entry; false when none.
bool FindInterfaceOfAddress(const std::string& address, NetworkInterface& found, NetworkAddress& entry);

// True when address lies in the network of (network, netmask); all dotted texts.
bool IsInSubnet(const std::string& address, const std::string& network, const std::string& netmask);

}  // namespace tsm::upnp
