/*
 * Builds one signal set and uses it both to block the signals and to wait for them, so a signal
 * that arrives between two waits stays pending for the next.
 */
#include "platform/os/StopSignals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

namespace tsm::os {

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

bool BlockStopSignals() {
    const sigset_t set = StopSet();
    const int rc = ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // pthread_sigmask returns its error code instead of setting errno.
    if (rc != 0) errno = rc;
    return rc == 0;
}

int WaitForStopSignal(int timeoutMs) {
    const sigset_t set = StopSet();
    for (;;) {
        int signal = -1;
        if (timeoutMs < 0) {
            signal = ::sigwaitinfo(&set, nullptr);
        } else {
            // 2500 ms becomes 2 s and 500000000 ns; tv_nsec must stay below one second.
            struct timespec wait = {timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
            signal = ::sigtimedwait(&set, nullptr, &wait);
        }
        if (signal > 0) return signal;
        if (errno == EAGAIN) return 0;
        if (errno != EINTR) return 0;
    }
}

}  // namespace tsm::os
