/*
 * Reads the monotonic clock as whole milliseconds and sleeps through interrupting signals.
 */
#include "platform/runtime/Tick.h"

#include <time.h>

#include <cerrno>
#include <thread>

namespace tsm {

long long GetTickCount64() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMs(int milliseconds) {
    if (milliseconds <= 0) {
        std::this_thread::yield();
        return;
    }
    struct timespec remaining = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep leaves the unslept time in `remaining`, so an interrupted sleep goes on with the
    // rest.
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

}  // namespace tsm
