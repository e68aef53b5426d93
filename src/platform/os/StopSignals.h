#pragma once
// The signals that end a server run (SIGINT, SIGTERM, SIGHUP) are blocked in
// every thread and taken by one thread with sigwait, so that no work ever runs
// inside a signal handler. Block them before the first thread is started: threads
// inherit the mask of the thread that creates them.

namespace tsm::os {

// False (with errno) when the mask could not be set.
bool BlockStopSignals();

// Waits up to the time (negative: without limit) for one of the stop signals and
// returns its number, or 0 when the time ran out.
int WaitForStopSignal(int timeoutMs);

}  // namespace tsm::os
