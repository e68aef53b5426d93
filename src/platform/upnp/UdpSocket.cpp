/*
 * Wraps an Asio IPv4 UDP socket for options, multicast membership and sending, but receives with
 * plain recvmsg, since that call also tells which interface a datagram came in on. Bind or
 * SetMulticastInterface opens the socket; joining a group, the TTL, loopback and sending need it
 * open already. Bind also makes it non-blocking, on which Receive depends: it tries to read first
 * and, when nothing is queued, waits on the socket and a cancel descriptor together. Cancel
 * signals that descriptor from another thread.
 */
#include "platform/upnp/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cerrno>
#include <vector>

#include "platform/http/HttpResult.h"
#include "platform/http/SocketWait.h"

namespace tsm::upnp {

namespace asio = boost::asio;

struct UdpSocket::Impl {
    asio::io_context io;
    // io has to be declared before socket, which is built on it and must be destroyed first.
    // Nothing runs it, as the calls here are synchronous.
    asio::ip::udp::socket socket{io};
    int cancelFd = net::CreateStopDescriptor();
    std::size_t maxDatagram = 16384;

    ~Impl() {
        if (cancelFd >= 0) ::close(cancelFd);
    }
    int Fd() { return socket.is_open() ? socket.native_handle() : -1; }
};

UdpSocket::UdpSocket() : m_Impl(std::make_unique<Impl>()) {}

// Defaulted here, where Impl is complete: unique_ptr cannot delete an incomplete type.
UdpSocket::~UdpSocket() = default;

// Each step runs only while ec is clear, so the first failure skips the rest. Address reuse has to
// be set before the bind it is meant for. A socket that SetMulticastInterface opened is used as it
// is, options included.
int UdpSocket::Bind(const std::string& address, unsigned short port, bool reuseAddress) {
    boost::system::error_code ec;
    auto ip = asio::ip::make_address_v4(address, ec);
    if (ec) return kResultInvalidParameters;
    if (!m_Impl->socket.is_open()) m_Impl->socket.open(asio::ip::udp::v4(), ec);
    if (!ec && reuseAddress) m_Impl->socket.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) m_Impl->socket.bind(asio::ip::udp::endpoint(ip, port), ec);
    if (ec) return kResultFailure;
    int fd = m_Impl->Fd();
    int one = 1;
    // The receiving interface decides which devices answer a search.
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    // Makes recvmsg return EAGAIN instead of blocking, where Cancel could not wake it.
    m_Impl->socket.non_blocking(true, ec);
    return kResultSuccess;
}

// Membership belongs to one interface, the one with interfaceAddress, so a host with several joins
// once for each.
int UdpSocket::JoinGroup(const std::string& group, const std::string& interfaceAddress) {
    boost::system::error_code ec;
    auto groupIp = asio::ip::make_address_v4(group, ec);
    auto interfaceIp = asio::ip::make_address_v4(interfaceAddress, ec);
    if (ec) return kResultInvalidParameters;
    m_Impl->socket.set_option(asio::ip::multicast::join_group(groupIp, interfaceIp), ec);
    return ec ? kResultFailure : kResultSuccess;
}

int UdpSocket::SetMulticastInterface(const std::string& interfaceAddress) {
    boost::system::error_code ec;
    auto ip = asio::ip::make_address_v4(interfaceAddress, ec);
    if (ec) return kResultInvalidParameters;
    if (!m_Impl->socket.is_open()) m_Impl->socket.open(asio::ip::udp::v4(), ec);
    if (!ec) m_Impl->socket.set_option(asio::ip::multicast::outbound_interface(ip), ec);
    return ec ? kResultFailure : kResultSuccess;
}

// ttl has to be 0 to 255: Asio's hops throws std::out_of_range for other values instead of
// reporting them through ec.
int UdpSocket::SetMulticastTtl(int ttl) {
    boost::system::error_code ec;
    m_Impl->socket.set_option(asio::ip::multicast::hops(ttl), ec);
    return ec ? kResultFailure : kResultSuccess;
}

int UdpSocket::SetMulticastLoop(bool on) {
    boost::system::error_code ec;
    m_Impl->socket.set_option(asio::ip::multicast::enable_loopback(on), ec);
    return ec ? kResultFailure : kResultSuccess;
}

int UdpSocket::SendTo(std::string_view data, const std::string& address, unsigned short port) {
    boost::system::error_code ec;
    auto ip = asio::ip::make_address_v4(address, ec);
    if (ec) return kResultInvalidParameters;
    if (!m_Impl->socket.is_open()) return kResultInvalidState;
    asio::ip::udp::endpoint destination(ip, port);
    m_Impl->socket.send_to(asio::buffer(data.data(), data.size()), destination, 0, ec);
    if (ec == asio::error::would_block) return kResultTimeout;
    return ec ? kResultFailure : kResultSuccess;
}

int UdpSocket::Receive(UdpDatagram& datagram, int timeoutMs) {
    int fd = m_Impl->Fd();
    if (fd < 0) return kResultInvalidState;
    // Several threads may wait on one socket: each receives into a buffer of its own.
    static thread_local std::vector<char> buffer;
    // The buffer only grows; the iovec below sets the real limit, so lowering maxDatagram still
    // takes effect.
    if (buffer.size() < m_Impl->maxDatagram) buffer.resize(m_Impl->maxDatagram);
    for (;;) {
        char control[256];
        sockaddr_in source{};
        iovec vector{buffer.data(), m_Impl->maxDatagram};
        // Rebuilt on every pass, as recvmsg overwrites the lengths and flags.
        msghdr message{};
        message.msg_name = &source;
        message.msg_namelen = sizeof source;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(fd, &message, 0);
        // Zero is a success too: an empty datagram is valid in UDP.
        if (n >= 0) {
            if (message.msg_flags & MSG_TRUNC) continue;  // longer than any message the owner expects
            // Starts from defaults, so that a reused object keeps nothing of an earlier datagram,
            // such as its interface index when no packet info arrives.
            datagram = UdpDatagram();
            datagram.data.assign(buffer.data(), static_cast<std::size_t>(n));
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &source.sin_addr, text, sizeof text);
            datagram.sourceAddress = text;
            datagram.sourcePort = ntohs(source.sin_port);
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                    const auto* info = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(header));
                    datagram.interfaceIndex = static_cast<unsigned>(info->ipi_ifindex);
                    ::inet_ntop(AF_INET, &info->ipi_spec_dst, text, sizeof text);
                    datagram.localAddress = text;
                }
            }
            return kResultSuccess;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return kResultFailure;
        switch (net::WaitFor(fd, POLLIN, m_Impl->cancelFd, timeoutMs)) {
            case net::WaitResult::kReady:
                // Another thread on the same socket may have taken the datagram meanwhile; recvmsg
                // then reports EAGAIN and the wait starts again.
                continue;
            case net::WaitResult::kTimeout:
                return kResultTimeout;
            case net::WaitResult::kStopped:
                return kResultTerminated;
            default:
                return kResultFailure;
        }
    }
}

// Receive reads the limit without a lock, so set it before threads start receiving.
void UdpSocket::SetMaxDatagramSize(std::size_t bytes) { m_Impl->maxDatagram = bytes; }

void UdpSocket::Cancel() { net::SignalStop(m_Impl->cancelFd); }

bool UdpSocket::IsOpen() const { return m_Impl->socket.is_open(); }

// After a Bind to port 0 this gives the port the system picked; 0 means the socket is not open or
// has no port yet.
unsigned short UdpSocket::GetLocalPort() const {
    boost::system::error_code ec;
    auto endpoint = m_Impl->socket.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

}  // namespace tsm::upnp
