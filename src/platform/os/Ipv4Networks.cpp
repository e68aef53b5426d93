/*
 * Turns CIDR texts into address intervals, joins them and cuts the result back into CIDR blocks.
 * MergeIpv4Networks reads each entry through ParseNetwork, sorts and joins the intervals, then
 * splits each joined one into aligned blocks that NetworkText prints. Joining comes before
 * splitting because only whole runs of addresses give the largest blocks.
 */
#include "platform/os/Ipv4Networks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/runtime/StringUtil.h"

namespace tsm::os {

namespace {

// First and last address of a network; 64 bits, so that the end of the address
// space plus one still fits.
using Interval = std::pair<uint64_t, uint64_t>;

bool ParseNetwork(const std::string& text, Interval& interval) {
    const std::size_t slash = text.find('/');
    int prefix = 32;
    if (slash != std::string::npos) {
        const std::string digits = text.substr(slash + 1);
        // At most two digits, so std::stoi cannot overflow; signs and spaces are refused too.
        if (digits.empty() || digits.size() > 2 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        prefix = std::stoi(digits);
        if (prefix > 32) return false;
    }
    in_addr address;
    if (::inet_pton(AF_INET, text.substr(0, slash).c_str(), &address) != 1) return false;
    const uint64_t size = uint64_t{1} << (32 - prefix);
    const uint64_t first = ntohl(address.s_addr) & ~(size - 1) & 0xffffffffu;
    interval = {first, first + size - 1};
    return true;
}

std::string NetworkText(uint64_t first, int prefix) {
    in_addr address;
    address.s_addr = htonl(static_cast<uint32_t>(first));
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return tsm::str::Format("%s/%d", text, prefix);
}

}  // namespace

std::vector<std::string> MergeIpv4Networks(const std::vector<std::string>& networks) {
    std::vector<Interval> intervals;
    for (const std::string& network : networks) {
        Interval interval;
        if (ParseNetwork(network, interval)) intervals.push_back(interval);
    }
    // In order of first address, an interval can only touch or overlap the last merged one.
    std::sort(intervals.begin(), intervals.end());
    std::vector<Interval> merged;
    for (const Interval& interval : intervals) {
        // Touching ranges join too: 192.168.0.0/24 and 192.168.1.0/24 are 192.168.0.0/23.
        if (!merged.empty() && interval.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, interval.second);
        else
            merged.push_back(interval);
    }
    std::vector<std::string> result;
    for (auto [first, last] : merged) {
        // The largest aligned block that starts here and stays inside, again and again.
        while (first <= last) {
            int prefix = 32;
            while (prefix > 0) {
                const uint64_t size = uint64_t{1} << (33 - prefix);
                if ((first & (size - 1)) != 0 || first + size - 1 > last) break;
                --prefix;
            }
            result.push_back(NetworkText(first, prefix));
            first += uint64_t{1} << (32 - prefix);
        }
    }
    return result;
}

}  // namespace tsm::os
