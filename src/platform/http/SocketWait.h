#pragma once
// Bounded waits and writes on non-blocking sockets, interruptible through a stop
// descriptor (an eventfd that stays readable once signalled). Internal to the
// network layers.

#include <cstddef>

namespace tsm::net {

enum class WaitResult { kReady, kTimeout, kStopped, kClosed, kError };

// Waits until fd reports one of the poll events, the stop descriptor fires
// (stopFd < 0: none), or the time runs out (timeoutMs < 0: no limit).
WaitResult WaitFor(int fd, short events, int stopFd, int timeoutMs);

// How long a writer may wait for its reader: timeoutMs for every
// kMinProgressBytes that go out. A stall restarts nothing, so a reader that takes
// a byte now and then cannot hold a connection for ever.
class WriteProgress {
public:
    static constexpr std::size_t kMinProgressBytes = 16 * 1024;

    explicit WriteProgress(int timeoutMs);
    void Sent(std::size_t bytes);
    // Milliseconds left to wait; 0 when the time is up.
    int RemainingMs() const;

private:
    int m_TimeoutMs;
    std::size_t m_Bytes = 0;
    long long m_DeadlineMs;
};

// Sends everything, giving the reader timeoutMs for every kMinProgressBytes.
// False when the peer went away, the time ran out or stop was signalled.
bool SendAll(int fd, const void* data, std::size_t size, int stopFd, int timeoutMs);

// Milliseconds of the steady clock, for stamps that threads share.
long long SteadyNowMs();

// A fresh stop descriptor (eventfd); -1 on failure. Signal() makes it readable for good.
int CreateStopDescriptor();
void SignalStop(int stopFd);

}  // namespace tsm::net
