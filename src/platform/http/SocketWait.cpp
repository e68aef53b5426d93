/*
 * Waits on a socket with poll and sends whole buffers, under a time limit and with a second
 * descriptor that can end the wait early. SendAll writes until the socket is full, then asks
 * WriteProgress how long it may still wait and hands that to WaitFor. SignalStop writes to the
 * eventfd that WaitFor polls, so another thread can interrupt a wait.
 */
#include "platform/http/SocketWait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace tsm::net {

WaitResult WaitFor(int fd, short events, int stopFd, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Fixed once before the loop, so a poll cut short by a signal resumes with the time left, not
    // with the full time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        int n = ::poll(fds, stopFd >= 0 ? 2 : 1, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::kError;
        }
        if (n == 0) return WaitResult::kTimeout;
        // Stop wins over a ready socket, and ready wins over a hang-up, so data that arrived
        // before the peer closed can still be read.
        if (stopFd >= 0 && (fds[1].revents & POLLIN)) return WaitResult::kStopped;
        if (fds[0].revents & events) return WaitResult::kReady;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return WaitResult::kClosed;
    }
}

long long SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

WriteProgress::WriteProgress(int timeoutMs) : m_TimeoutMs(timeoutMs), m_DeadlineMs(SteadyNowMs() + timeoutMs) {}

void WriteProgress::Sent(std::size_t bytes) {
    m_Bytes += bytes;
    if (m_Bytes < kMinProgressBytes) return;
    // The surplus is not carried over: after 20000 bytes in one call, the next extension needs a
    // full 16384 more.
    m_Bytes = 0;
    m_DeadlineMs = SteadyNowMs() + m_TimeoutMs;
}

int WriteProgress::RemainingMs() const {
    if (m_TimeoutMs < 0) return -1;
    const long long left = m_DeadlineMs - SteadyNowMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool SendAll(int fd, const void* data, std::size_t size, int stopFd, int timeoutMs) {
    const char* p = static_cast<const char*>(data);
    WriteProgress progress(timeoutMs);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE,
        // which by default ends the process.
        ssize_t sent = ::send(fd, p, size, MSG_NOSIGNAL);
        if (sent > 0) {
            p += sent;
            size -= static_cast<std::size_t>(sent);
            progress.Sent(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A negative time-out yields -1 here, which WaitFor takes as no limit.
            const int left = progress.RemainingMs();
            if (left == 0 || WaitFor(fd, POLLOUT, stopFd, left) != WaitResult::kReady) return false;
            continue;
        }
        return false;
    }
    return true;
}

int CreateStopDescriptor() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void SignalStop(int stopFd) {
    std::uint64_t one = 1;
    ssize_t ignored = ::write(stopFd, &one, sizeof one);
    (void)ignored;
}

}  // namespace tsm::net
