#include "platform/os/NeighbourTable.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tsm::os {

namespace {

struct Entry {
    int ifindex;
    unsigned char mac[6];
};

bool ParseAddress(const std::string& text, in_addr& address) {
    return !text.empty() && ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Interface index holding the address; 0 when no interface does.
int InterfaceOfAddress(const in_addr& address) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    int index = 0;
    for (ifaddrs* entry = list; entry && !index; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == address.s_addr)
            index = static_cast<int>(::if_nametoindex(entry->ifa_name));
    }
    ::freeifaddrs(list);
    return index;
}

class NetlinkSocket {
public:
    NetlinkSocket() : m_Fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NetlinkSocket() {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int Fd() const { return m_Fd; }

private:
    int m_Fd;
};

void TakeEntry(const nlmsghdr* header, const in_addr& wanted, std::vector<Entry>& entries) {
    const auto* message = static_cast<const ndmsg*>(NLMSG_DATA(header));
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)) || message->ndm_family != AF_INET) return;
    if (message->ndm_state & (NUD_INCOMPLETE | NUD_FAILED)) return;
    int length = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    bool isWanted = false;
    const unsigned char* mac = nullptr;
    for (const rtattr* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(message) +
                                                                    NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        const size_t payload = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == NDA_DST && payload == sizeof(in_addr))
            isWanted = std::memcmp(RTA_DATA(attribute), &wanted, sizeof(in_addr)) == 0;
        else if (attribute->rta_type == NDA_LLADDR && payload == 6)
            mac = static_cast<const unsigned char*>(RTA_DATA(attribute));
    }
    if (!isWanted || !mac) return;
    Entry entry{message->ndm_ifindex, {}};
    std::memcpy(entry.mac, mac, 6);
    entries.push_back(entry);
}

// Every usable entry of the address, from one dump of the IPv4 table.
bool ReadEntries(const in_addr& wanted, std::vector<Entry>& entries, int& error) {
    NetlinkSocket socket;
    if (socket.Fd() < 0) {
        error = errno;
        return false;
    }
    struct {
        nlmsghdr header;
        ndmsg message;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.message.ndm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.Fd(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        error = errno;
        return false;
    }
    alignas(nlmsghdr) char buffer[16384];
    // A dump ends with NLMSG_DONE; the bound only guards against a kernel that never says so.
    for (int reads = 0; reads < 4096; ++reads) {
        const ssize_t received = ::recv(socket.Fd(), buffer, sizeof buffer, 0);
        if (received < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        int remaining = static_cast<int>(received);
        for (const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_type == NLMSG_DONE) return true;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                error = failure->error ? -failure->error : EIO;
                return false;
            }
            if (header->nlmsg_type == RTM_NEWNEIGH) TakeEntry(header, wanted, entries);
        }
        if (received == 0) break;
    }
    error = EIO;
    return false;
}

}  // namespace

std::string LookupNeighbourMac(const std::string& remoteAddress, const std::string& localAddress, int* error) {
    int failure = 0;
    in_addr remote{};
    in_addr local{};
    std::vector<Entry> entries;
    const bool onLocalInterface = !localAddress.empty();
    if (!ParseAddress(remoteAddress, remote) || (onLocalInterface && !ParseAddress(localAddress, local))) {
        failure = EINVAL;
    } else if (ReadEntries(remote, entries, failure)) {
        failure = ENOENT;
        // Only when there is an entry to choose from is the receiving interface worth looking up.
        const int wantedInterface = onLocalInterface && !entries.empty() ? InterfaceOfAddress(local) : 0;
        for (const Entry& entry : entries) {
            if (onLocalInterface && entry.ifindex != wantedInterface) continue;
            char text[18];
            std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", entry.mac[0], entry.mac[1], entry.mac[2],
                          entry.mac[3], entry.mac[4], entry.mac[5]);
            if (error) *error = 0;
            return text;
        }
    }
    if (error) *error = failure;
    return {};
}

}  // namespace tsm::os
