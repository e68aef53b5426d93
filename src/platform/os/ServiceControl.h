#pragma once
// Commands to the service manager (systemd) about one unit: start, stop, enable,
// disable, reload of the unit files, and the state the verbs wait on. Every
// command runs "systemctl" through a command runner; tests record them instead.

#include <memory>
#include <string>
#include <vector>

#include "platform/os/ServiceCommandRunner.h"

namespace tsm::os {

struct ServiceState {
    std::string loadState;    // "loaded", "not-found", ...
    std::string activeState;  // "active", "activating", "deactivating", "inactive", "failed"
    std::string subState;
    int execMainStatus = 0;  // exit code of the service's last run
    std::string statusText;  // the service's own STATUS= report
};

class ServiceControl {
public:
    // The outcome of one systemctl run.
    struct Outcome {
        int status = -1;  // systemctl's exit status; -1 when it could not be run
        int error = 0;    // errno of a failed run
        bool Ok() const { return status == 0; }
    };

    // Null: the real tool through a SpawnCommandRunner.
    explicit ServiceControl(std::shared_ptr<ServiceCommandRunner> runner = nullptr);

    Outcome Start(const std::string& unit);  // without waiting for it
    Outcome Stop(const std::string& unit);   // without waiting for it
    Outcome Enable(const std::string& unit);
    Outcome Disable(const std::string& unit);
    Outcome DaemonReload();
    Outcome Show(const std::string& unit, ServiceState& state);

    // Process-wide runner of the verbs; tests put a recording one here (null: the real tool).
    static void SetRunnerForTesting(std::shared_ptr<ServiceCommandRunner> runner);
    static std::shared_ptr<ServiceCommandRunner> DefaultRunner();

private:
    Outcome Run(std::vector<std::string> arguments, std::string* output = nullptr);

    std::shared_ptr<ServiceCommandRunner> m_Runner;
};

}  // namespace tsm::os
