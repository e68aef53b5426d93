#pragma once
// The server run from a console on the data folder ("foreground"), for the verbs
// "start" and "stop" when no service runs it: a start runs the program detached
// in a session of its own, a stop sends the running one its stop signal. Which
// process runs is read from the data folder's single-instance lock.

#include <sys/types.h>

namespace tsm::server {

// Starts "<this program> foreground" and waits until it holds the data folder:
// 0, or the failure's code (its lines are logged).
int StartConsoleRun(int tryMs, int waitMs);
// Asks the process to stop (SIGTERM) and waits until the data folder is free;
// false when it did not end within waitMs.
bool StopConsoleRun(pid_t holder, int tryMs, int waitMs);

}  // namespace tsm::server
