#pragma once
// Which program the service's unit names, and whether the service's account can
// run it: systemd starts the unit's program as that account, and a program it
// cannot reach (a build under a home folder, 0700 on Debian) fails with 203/EXEC
// and is restarted until the start limit.

#include <string>

namespace tsm::server {

// The running program when it is an installed copy (the shipped data beside it,
// in ../share/tesmarin-media/), else `installed` when that file is there, else
// the running program.
std::string ServiceProgramPath(const std::string& running, const std::string& installed);

// True when the account may execute the file: every folder on its way searchable
// and the file executable for it, its groups counted. False for an unknown account.
bool AccountCanExecute(const std::string& account, const std::string& path);

}  // namespace tsm::server
