#pragma once
// The service manager's word on one unit read over the system bus (systemd's
// D-Bus interface), with the same answers as ServiceManager::Query but without
// starting a program: the desktop asks every second, and a spawned "systemctl"
// each time would cost a process and a wait per question. Without a reachable
// system bus or service manager the answer is kManagerUnavailable at once.
// DBUS_SYSTEM_BUS_ADDRESS names another bus (tests run one of their own).

#include <string>

#include "platform/os/ServiceManager.h"

namespace tsm::os {

class ServiceManagerBus {
public:
    // How long one question may wait for the manager's answer.
    static constexpr unsigned long long kCallTimeoutUs = 2000000;

    // `error`: the errno value of a failed connection or call, ENOENT for a missing unit.
    static ServiceManager::Result Query(const std::string& unit, ServiceInfo& info, int& error);
};

}  // namespace tsm::os
