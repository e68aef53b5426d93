#pragma once
// Whether the server runs on the desktop's data folder, in the service manager's
// numbers (1 stopped, 2 start pending, 3 stop pending, 4 running). A server run
// from a console is as much a running server as the service: the data folder's
// single-instance lock says that one runs, whoever started it. Without a lock
// holder, an installed service's own word counts (read over the system bus,
// never by starting a program); without a service manager or an installed
// service, the server is stopped. Never logs: the desktop asks every second.

#include <string>

namespace tsm::desktop {

// Before the first answer: neither running nor stopped, so neither Start nor Stop
// offers itself. The other states are tsm::os::kServiceStopped .. kServiceRunning.
inline constexpr int kServerStateUnknown = -1;

int QueryServerRunState(const std::string& dataFolder);
// The same for the data folder of this program.
int QueryServerRunState();
// Asked once before an action on the service (stopping it for a move), off the
// window's thread: the service manager's own tool is asked, as the action itself
// is sent through it.
int QueryServerRunStateForAction();

}  // namespace tsm::desktop
