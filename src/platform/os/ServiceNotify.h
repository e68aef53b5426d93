#pragma once
// Talking to the service manager from inside the service: a run that systemd
// started for a Type=notify unit finds NOTIFY_SOCKET in its environment and
// reports its states on it (READY=1, STOPPING=1, STATUS=...).

#include <string>

namespace tsm::os {

// True when the service manager started this process and waits for its reports.
bool IsStartedByServiceManager();

// Sends one report (newline-separated assignments); false when it could not be sent.
bool NotifyServiceManager(const std::string& assignments);

// True when standard error is the journal's stream: JOURNAL_STREAM names its
// device and inode. A child whose standard error went elsewhere inherits the
// variable, so the stream itself is compared, not the variable's presence.
bool IsStandardErrorJournal();

}  // namespace tsm::os
