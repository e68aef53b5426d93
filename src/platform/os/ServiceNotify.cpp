/*
 * Reads what systemd put into the environment to tell how this process was started and where its
 * standard error goes, and sends state reports through sd_notify.
 */
#include "platform/os/ServiceNotify.h"

#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tsm::os {

bool IsStartedByServiceManager() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return socket && *socket;
}

// sd_notify returns 0 when NOTIFY_SOCKET is unset and a negative value on failure, so only a
// positive result counts as sent. The first argument 0 keeps the variable for later reports.
bool NotifyServiceManager(const std::string& assignments) { return ::sd_notify(0, assignments.c_str()) > 0; }

bool IsStandardErrorJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream) return false;
    // "<device>:<inode>", both decimal.
    const char* const last = stream + std::strlen(stream);
    unsigned long long device = 0, inode = 0;
    const auto first = std::from_chars(stream, last, device);
    if (first.ec != std::errc() || first.ptr == last || *first.ptr != ':') return false;
    const auto second = std::from_chars(first.ptr + 1, last, inode);
    // The second number must end the text: "8:1234" passes, "8:1234x" does not.
    if (second.ec != std::errc() || second.ptr != last) return false;
    struct stat status;
    return ::fstat(STDERR_FILENO, &status) == 0 && static_cast<unsigned long long>(status.st_dev) == device &&
           static_cast<unsigned long long>(status.st_ino) == inode;
}

}  // namespace tsm::os
