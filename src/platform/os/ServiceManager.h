#pragma once
// What the service manager (systemd) knows about one unit: whether it is
// installed, its state and how it starts, in the numbers of the Windows service
// manager that the callers compare against. Each query runs
// "systemctl show --property=... <unit>" afresh, so the answer is never stale.

#include <memory>
#include <mutex>
#include <string>

#include "platform/os/ServiceCommandRunner.h"

namespace tsm::os {

// Service states.
inline constexpr int kServiceStopped = 1;
inline constexpr int kServiceStartPending = 2;
inline constexpr int kServiceStopPending = 3;
inline constexpr int kServiceRunning = 4;
// Start types.
inline constexpr int kServiceAutoStart = 2;
inline constexpr int kServiceDemandStart = 3;
inline constexpr int kServiceDisabled = 4;

struct ServiceInfo {
    // 0 when the manager's answer had no usable value.
    int state = 0;
    int startType = 0;
    // The manager's own words, for the log.
    std::string activeState;
    std::string unitFileState;
};

class ServiceManager {
public:
    enum class Result {
        kOk,
        kManagerUnavailable,  // systemctl did not run, or no service manager answered it
        kUnitNotFound,        // the unit is not installed
    };

    static ServiceManager& Instance();

    // `error`: an errno value or the tool's exit status when the manager was unavailable,
    // ENOENT for a missing unit.
    Result Query(const std::string& unit, ServiceInfo& info, int& error);

    // Tests put a fake here; null restores the real tool.
    void SetRunner(std::shared_ptr<ServiceCommandRunner> runner);

    // The manager's words to the numbers above; 0 for words it does not know.
    static int StateFromActiveState(const std::string& activeState);
    static int StartTypeFromUnitFileState(const std::string& unitFileState);

private:
    ServiceManager();
    std::shared_ptr<ServiceCommandRunner> Runner();

    std::mutex m_Lock;
    std::shared_ptr<ServiceCommandRunner> m_Runner;
};

}  // namespace tsm::os
