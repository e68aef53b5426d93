#pragma once
// Link-layer addresses of IPv4 peers as the kernel's neighbour table knows them
// (rtnetlink). Reading the table sends nothing on the network: a peer that
// talked to us recently has an entry; one that did not has none. A peer on this
// machine itself, at one of its own addresses, has the address of the interface
// holding it (none for loopback).

#include <string>

namespace tsm::os {

// The MAC address of `remoteAddress` as six lower-case hexadecimal bytes joined
// by ':' ("00:1a:2b:3c:4d:5e"). With a `localAddress`, only the entry on the
// interface holding that address counts; with an empty one, an entry on any
// interface. Entries still being resolved (INCOMPLETE) or given up (FAILED) do
// not count. Empty, with `error` set to an errno value, when nothing is found:
// EINVAL for an address that is not dotted IPv4, ENOENT for no entry.
std::string LookupNeighbourMac(const std::string& remoteAddress, const std::string& localAddress, int* error = nullptr);

}  // namespace tsm::os
