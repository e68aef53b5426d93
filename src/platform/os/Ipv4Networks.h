#pragma once
// IPv4 networks in CIDR form ("192.168.0.0/16") as one set of addresses. A
// firewall is given the networks of every interface beside the private ranges,
// and these overlap on nearly every home network (192.168.1.0/24 lies inside
// 192.168.0.0/16); nftables refuses an interval set whose elements overlap.

#include <string>
#include <vector>

namespace tsm::os {

// The fewest networks that hold exactly the addresses of the given ones, in
// address order, without overlaps. An entry without "/n" is one address;
// malformed entries are left out.
std::vector<std::string> MergeIpv4Networks(const std::vector<std::string>& networks);

}  // namespace tsm::os
