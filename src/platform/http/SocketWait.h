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

// Sends everything, waiting up to timeoutMs for each stall. False when the peer
// went away, the time ran out or stop was signalled.
bool SendAll(int fd, const void* data, std::size_t size, int stopFd, int timeoutMs);

// A fresh stop descriptor (eventfd); -1 on failure. Signal() makes it readable for good.
int CreateStopDescriptor();
void SignalStop(int stopFd);

}  // namespace tsm::net
