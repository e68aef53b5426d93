#include "platform/os/ServiceNotify.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>

namespace tsm::os {

bool IsStartedByServiceManager() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return socket && *socket;
}

bool NotifyServiceManager(const std::string& assignments) {
    return ::sd_notify(0, assignments.c_str()) > 0;
}

}  // namespace tsm::os
