/*
 * Sends each datagram through a non-blocking UDP socket kept for its destination address. Send
 * checks the address, gets the descriptor from SocketFor and turns the outcome of sendto into a
 * result code. SocketFor reuses a socket, or makes room in the map before it opens another.
 */
#include "platform/upnp/SsdpAnswerSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/http/HttpResult.h"

namespace tsm::upnp {

SsdpAnswerSender::Destination::~Destination() {
    if (fd >= 0) ::close(fd);
}

int SsdpAnswerSender::SocketFor(const std::string& address, Clock::time_point now) {
    auto found = m_Sockets.find(address);
    if (found != m_Sockets.end()) {
        found->second->lastUse = now;
        return found->second->fd;
    }
    // Idle sockets are swept only when a new address needs one; a known address has returned
    // above.
    for (auto it = m_Sockets.begin(); it != m_Sockets.end();)
        it = now - it->second->lastUse > kIdle ? m_Sockets.erase(it) : std::next(it);
    if (m_Sockets.size() >= kMaxSockets) {
        // The sweep may free nothing, so the oldest entry goes to keep the map within kMaxSockets.
        m_Sockets.erase(std::min_element(m_Sockets.begin(), m_Sockets.end(), [](const auto& a, const auto& b) {
            return a.second->lastUse < b.second->lastUse;
        }));
    }
    // The port stays 0, so the system picks a source port for each socket.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, m_BindAddress.c_str(), &local.sin_addr) != 1) return -1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    m_Sockets[address] = std::make_unique<Destination>(fd, now);
    return fd;
}

int SsdpAnswerSender::Send(std::string_view data, const std::string& address, unsigned short port,
                           Clock::time_point now) {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    // Checked before SocketFor, so that a malformed address cannot push out a live socket.
    if (::inet_pton(AF_INET, address.c_str(), &destination.sin_addr) != 1) return kResultInvalidParameters;
    const int fd = SocketFor(address, now);
    if (fd < 0) return kResultFailure;
    ssize_t sent;
    do {
        sent = ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
                        sizeof destination);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) return kResultSuccess;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kResultTimeout : kResultFailure;
}

}  // namespace tsm::upnp
