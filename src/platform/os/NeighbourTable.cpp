#include "platform/os/NeighbourTable.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/runtime/ThreadExitObject.h"

namespace tsm::os {

namespace {

struct Entry {
    int ifindex;
    unsigned char mac[6];
};

bool ParseAddress(const std::string& text, in_addr& address) {
    return !text.empty() && ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// The interface holding a local address: its index, 0 when no interface does, its
// name, and its own link-layer address when it has an Ethernet-like one.
struct LocalInterface {
    int index = 0;
    char name[IF_NAMESIZE] = {};
    bool hasMac = false;
    unsigned char mac[6] = {};
};

// The interface's own six-byte hardware address; none for loopback or an all-zero one.
void ReadOwnMac(const ifaddrs* list, LocalInterface& found) {
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if (std::strcmp(entry->ifa_name, found.name) != 0 || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6) continue;
        std::memcpy(found.mac, link->sll_addr, 6);
        found.hasMac = std::any_of(found.mac, found.mac + 6, [](unsigned char byte) { return byte != 0; });
        return;
    }
}

LocalInterface ReadInterfaceOfAddress(const in_addr& address) {
    ifaddrs* list = nullptr;
    LocalInterface found;
    if (::getifaddrs(&list) != 0) return found;
    for (ifaddrs* entry = list; entry && !found.index; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr != address.s_addr) continue;
        found.index = static_cast<int>(::if_nametoindex(entry->ifa_name));
        // An address label ("eth0:1") names no device: the device is what precedes the colon.
        std::strncpy(found.name, entry->ifa_name, sizeof found.name - 1);
        if (char* colon = std::strchr(found.name, ':')) *colon = '\0';
    }
    if (found.index) ReadOwnMac(list, found);
    ::freeifaddrs(list);
    return found;
}

// Listing the interfaces costs more than the neighbour lookup itself, and the
// addresses a server receives on rarely move: the answer is kept a few seconds.
LocalInterface InterfaceOfAddress(const in_addr& address) {
    using Clock = std::chrono::steady_clock;
    struct Known {
        LocalInterface interface;
        Clock::time_point read;
    };
    static std::mutex lock;
    static std::unordered_map<uint32_t, Known> known;
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = known.find(address.s_addr);
        if (found != known.end() && now - found->second.read < std::chrono::seconds(5)) return found->second.interface;
    }
    const LocalInterface interface = ReadInterfaceOfAddress(address);
    std::lock_guard<std::mutex> guard(lock);
    if (known.size() > 64) known.clear();
    known[address.s_addr] = Known{interface, now};
    return interface;
}

// A socket each thread keeps, closed when the thread ends.
class ThreadSocket {
public:
    ThreadSocket(int domain, int type, int protocol) : m_Domain(domain), m_Type(type), m_Protocol(protocol) {}
    ~ThreadSocket() { Close(); }
    ThreadSocket(const ThreadSocket&) = delete;
    ThreadSocket& operator=(const ThreadSocket&) = delete;
    // Opened on first use, and again after a failure left it in an unknown state.
    int Fd() {
        if (m_Fd < 0) m_Fd = ::socket(m_Domain, m_Type | SOCK_CLOEXEC, m_Protocol);
        return m_Fd;
    }
    void Close() {
        if (m_Fd >= 0) ::close(m_Fd);
        m_Fd = -1;
    }
    unsigned NextSequence() { return ++m_Sequence; }

private:
    int m_Domain;
    int m_Type;
    int m_Protocol;
    int m_Fd = -1;
    unsigned m_Sequence = 0;
};

// The kernel's ARP view of the same table answers for one entry of one interface
// in a single call, where a netlink request and its reply take two: recognition
// asks on every request. Only a complete Ethernet entry is taken from it; no
// entry, an entry the ARP view hides (NOARP), one not usable, another link type
// or a device gone: the netlink read decides.
bool AskArpCache(const in_addr& wanted, const LocalInterface& interface, unsigned char mac[6]) {
    static tsm::ThreadExitObject<ThreadSocket> sockets;
    ThreadSocket& socket = sockets.Get([] { return new ThreadSocket(AF_INET, SOCK_DGRAM, 0); });
    const int fd = socket.Fd();
    if (fd < 0 || !interface.name[0]) return false;
    arpreq request{};
    auto* address = reinterpret_cast<sockaddr_in*>(&request.arp_pa);
    address->sin_family = AF_INET;
    address->sin_addr = wanted;
    std::memcpy(request.arp_dev, interface.name, sizeof interface.name);
    if (::ioctl(fd, SIOCGARP, &request) != 0) return false;
    if (request.arp_ha.sa_family != ARPHRD_ETHER || !(request.arp_flags & ATF_COM)) return false;
    std::memcpy(mac, request.arp_ha.sa_data, 6);
    return true;
}

void TakeEntry(const nlmsghdr* header, const in_addr& wanted, std::vector<Entry>& entries) {
    const auto* message = static_cast<const ndmsg*>(NLMSG_DATA(header));
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)) || message->ndm_family != AF_INET) return;
    if (message->ndm_state & (NUD_INCOMPLETE | NUD_FAILED)) return;
    int length = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    bool isWanted = false;
    const unsigned char* mac = nullptr;
    for (const rtattr* attribute =
             reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(message) + NLMSG_ALIGN(sizeof(ndmsg)));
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

// The usable entries of the address: with an interface, the kernel is asked for
// that one entry; without, the IPv4 table is read whole.
bool ReadEntries(const in_addr& wanted, int interface, std::vector<Entry>& entries, int& error) {
    // Every request asks again: each thread keeps its socket.
    static tsm::ThreadExitObject<ThreadSocket> sockets;
    ThreadSocket& socket = sockets.Get([] { return new ThreadSocket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE); });
    const int fd = socket.Fd();
    if (fd < 0) {
        error = errno;
        return false;
    }
    // Answers to an earlier request that failed half-way are told apart by their number.
    const unsigned sequence = socket.NextSequence();
    struct {
        nlmsghdr header;
        ndmsg message;
        rtattr destination;
        in_addr address;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.message.ndm_family = AF_INET;
    if (interface > 0) {
        static_assert(sizeof(ndmsg) == NLMSG_ALIGN(sizeof(ndmsg)) && sizeof(rtattr) == RTA_ALIGN(sizeof(rtattr)));
        request.header.nlmsg_flags = NLM_F_REQUEST;
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg) + RTA_LENGTH(sizeof(in_addr)));
        request.message.ndm_ifindex = interface;
        request.destination.rta_type = NDA_DST;
        request.destination.rta_len = RTA_LENGTH(sizeof(in_addr));
        request.address = wanted;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        error = errno;
        socket.Close();
        return false;
    }
    alignas(nlmsghdr) char buffer[16384];
    // A dump ends with NLMSG_DONE; the bound only guards against a kernel that never says so.
    for (int reads = 0; reads < 4096; ++reads) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received < 0) {
            if (errno == EINTR) continue;
            error = errno;
            socket.Close();
            return false;
        }
        int remaining = static_cast<int>(received);
        for (const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_seq != sequence) continue;
            if (header->nlmsg_type == NLMSG_DONE) return true;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                error = failure->error ? -failure->error : EIO;
                return false;
            }
            if (header->nlmsg_type == RTM_NEWNEIGH) TakeEntry(header, wanted, entries);
            // A single entry asked for comes alone, without an end-of-dump message.
            if (interface > 0 && header->nlmsg_type == RTM_NEWNEIGH) return true;
        }
        if (received == 0) break;
    }
    error = EIO;
    socket.Close();
    return false;
}

std::string MacText(const unsigned char mac[6]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(17, ':');
    for (int byte = 0; byte < 6; ++byte) {
        text[static_cast<size_t>(byte) * 3] = kDigits[mac[byte] >> 4];
        text[static_cast<size_t>(byte) * 3 + 1] = kDigits[mac[byte] & 0x0f];
    }
    return text;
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
    } else if (const LocalInterface own = InterfaceOfAddress(remote); own.hasMac) {
        // A peer on this machine talks from one of our own addresses, which has no
        // neighbour entry: its address is that of the interface holding it.
        if (error) *error = 0;
        return MacText(own.mac);
    } else if (!onLocalInterface) {
        if (ReadEntries(remote, 0, entries, failure)) failure = ENOENT;
    } else if (const LocalInterface wanted = InterfaceOfAddress(local); !wanted.index) {
        failure = ENOENT;  // no interface of ours holds that address
    } else if (unsigned char mac[6]; AskArpCache(remote, wanted, mac)) {
        if (error) *error = 0;
        return MacText(mac);
    } else {
        if (ReadEntries(remote, wanted.index, entries, failure)) failure = ENOENT;
        // Kernels before 5.0 answer no single-entry request: the table is read whole then.
        else if (failure != ENOENT && ReadEntries(remote, 0, entries, failure))
            failure = ENOENT;
        std::erase_if(entries, [&wanted](const Entry& entry) { return entry.ifindex != wanted.index; });
    }
    if (entries.empty()) {
        if (error) *error = failure;
        return {};
    }
    if (error) *error = 0;
    return MacText(entries.front().mac);
}

}  // namespace tsm::os
