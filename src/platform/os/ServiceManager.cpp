/*
 * Asks systemctl for three properties of a unit and translates the words it prints into Windows
 * service numbers. Query takes the current runner, runs the tool, parses the text and passes two
 * of the values through the static mapping functions. The runner is the only state kept between
 * queries, and m_Lock guards it.
 */
#include "platform/os/ServiceManager.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "platform/os/SpawnCommandRunner.h"
#include "platform/os/SystemctlShow.h"

namespace tsm::os {

namespace {

std::string SystemctlPath() {
    for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    // With neither path executable, the run itself is left to fail, and Query reports that as
    // kManagerUnavailable.
    return "/usr/bin/systemctl";
}

}  // namespace

ServiceManager::ServiceManager() = default;

ServiceManager& ServiceManager::Instance() {
    static ServiceManager manager;
    return manager;
}

void ServiceManager::SetRunner(std::shared_ptr<ServiceCommandRunner> runner) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Runner = std::move(runner);
}

std::shared_ptr<ServiceCommandRunner> ServiceManager::Runner() {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Runner) m_Runner = std::make_shared<SpawnCommandRunner>();
    // The caller gets its own reference, so SetRunner may swap the runner during a query, and the
    // lock is not held while the tool runs.
    return m_Runner;
}

ServiceManager::Result ServiceManager::Query(const std::string& unit, ServiceInfo& info, int& error) {
    info = ServiceInfo();
    error = 0;
    const std::vector<std::string> argv = {
        SystemctlPath(), "show", "--no-pager", "--property=LoadState,ActiveState,UnitFileState", "--", unit};
    std::string output;
    const int status = Runner()->Run(argv, output, error);
    // A status of -1 leaves the errno the runner stored in error; a positive one replaces it, so
    // exit status 1 gives error 1.
    if (status != 0) {
        // Without a running systemd the tool says so and ends with a failure status.
        if (status > 0) error = status;
        return Result::kManagerUnavailable;
    }
    std::map<std::string, std::string> values = ParseSystemctlShow(output);
    const std::string loadState = values["LoadState"];
    info.activeState = values["ActiveState"];
    info.unitFileState = values["UnitFileState"];
    // systemctl show exits with 0 even for a unit that does not exist, so only LoadState reveals
    // it. State and start type then stay 0.
    if (loadState == "not-found") {
        error = ENOENT;
        return Result::kUnitNotFound;
    }
    info.state = StateFromActiveState(info.activeState);
    info.startType = StartTypeFromUnitFileState(info.unitFileState);
    return Result::kOk;
}

int ServiceManager::StateFromActiveState(const std::string& activeState) {
    if (activeState == "active" || activeState == "reloading") return kServiceRunning;
    if (activeState == "inactive" || activeState == "failed" || activeState == "maintenance") return kServiceStopped;
    if (activeState == "activating") return kServiceStartPending;
    if (activeState == "deactivating") return kServiceStopPending;
    // Real states run from 1 to 4, so 0 cannot be mistaken for one.
    return 0;
}

int ServiceManager::StartTypeFromUnitFileState(const std::string& unitFileState) {
    // Enabled units start at boot; the others start when asked, unless masked.
    if (unitFileState == "enabled" || unitFileState == "enabled-runtime") return kServiceAutoStart;
    // None of these is enabled by itself: "static", for example, gives 3, kServiceDemandStart.
    if (unitFileState == "disabled" || unitFileState == "static" || unitFileState == "indirect" ||
        unitFileState == "linked" || unitFileState == "linked-runtime" || unitFileState == "generated" ||
        unitFileState == "transient" || unitFileState == "alias")
        return kServiceDemandStart;
    if (unitFileState == "masked" || unitFileState == "masked-runtime") return kServiceDisabled;
    return 0;
}

}  // namespace tsm::os
