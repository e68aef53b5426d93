/*
 * Gives the HTTP tests a byte-exact loopback client and the reading side of a body that grows. The
 * client sends everything first and only then collects the reply. The stream copies from a buffer
 * it shares with the test, under that buffer's lock, while the read position is its own.
 */
#include "HttpTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tsm::test {

std::string RawExchange(unsigned short port, const std::string& bytes, int quietMs) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        char buffer[65536];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // The wait starts afresh after each piece received, so quietMs bounds the silence
            // between pieces and not the whole exchange.
            if (::poll(&p, 1, quietMs) <= 0) break;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

int GrowingStream::Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) {
    std::lock_guard<std::mutex> guard(m_Data->lock);
    bytesRead = 0;
    if (m_Position < m_Data->data.size()) {
        bytesRead = std::min(bytesToRead, m_Data->data.size() - m_Position);
        std::memcpy(buffer, m_Data->data.data() + m_Position, bytesRead);
        m_Position += bytesRead;
        return kResultSuccess;
    }
    // Success with zero bytes means nothing yet; the end is reported only once finished is set and
    // all data was read.
    if (m_Data->finished) return kResultEndOfStream;
    ++m_Data->emptyReads;
    return kResultSuccess;
}

int GrowingStream::GetSize(long long& size) {
    std::lock_guard<std::mutex> guard(m_Data->lock);
    size = static_cast<long long>(m_Data->data.size());
    return kResultSuccess;
}

}  // namespace tsm::test
