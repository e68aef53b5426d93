// The service verbs: start and stop with waiting, and the start type.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/Database/Config/DBConfig.h"
#include "platform/os/ServerInstance.h"
#include "platform/os/ServiceControl.h"
#include "platform/os/ServiceManager.h"
#include "platform/runtime/Tick.h"
#include "server/AdminRights.h"
#include "server/ConsoleRun.h"
#include "server/ServerLog.h"
#include "server/Service.h"
#include "server/TesmarinMediaServer.h"

using tsm::os::ServiceControl;
using tsm::os::ServiceManager;
using tsm::os::ServiceState;
using tsm::server::kServiceUnit;

namespace {

// Drives the server's systemd unit through ServiceControl and falls back to a console run where no
// unit can serve. The verbs work on snapshots: a Show call fills a ServiceState, StateOf turns its
// active state into a service state code, and the wait loops sleep and query again until that code
// changes or time runs out. ServiceStart and ServiceStop first ask ServerInstance who holds the
// data folder, as a console run is unknown to systemd. The waits share m_TryMs as their pace and
// m_StopTimeoutMs as their limit for stopping, so shortened test values reach both verbs.
int StateOf(const ServiceState& state) { return ServiceManager::StateFromActiveState(state.activeState); }

// The check point the service put into its STATUS text, 0 when it carries none.
int CheckPointOf(const ServiceState& state) {
    // The offset 12 is the length of "check point " with its trailing blank, so a status text
    // holding "check point 7" gives 7. Text without digits after it gives 0, the same as no check
    // point.
    const size_t at = state.statusText.find("check point ");
    return at == std::string::npos ? 0 : std::atoi(state.statusText.c_str() + at + 12);
}

// A negative status means that the service manager could not be asked at all, and the reason is
// then in the error field; otherwise the status itself is the code to report.
int FailureCode(const ServiceControl::Outcome& outcome) { return outcome.status < 0 ? outcome.error : outcome.status; }

}  // namespace

// Returns 0 once the server runs, else a code that tells the failed step: 4 already running, 5 and
// 6 while waiting for an earlier stop, 7 for a refused start, 8 and 9 after the start request. A
// failed console run passes on its own code.
int CTesmarinMediaServer::ServiceStart() {
    static constexpr const char* kFunction = "CTesmarinMediaServer::ServiceStart";
    auto fail = [](int result) {
        SvcLogError("ServiceStart", static_cast<unsigned long>(result));
        return result;
    };
    // A server on the data folder, run by the service or from a console, runs already.
    if (tsm::os::ServerInstance::IsRunning(CDBConfig::GetDBPath())) {
        SERVER_LOG(INFO, kFunction, "Cannot start the service because it is already running");
        return fail(4);
    }
    ServiceControl control;
    ServiceState state;
    ServiceControl::Outcome outcome = control.Show(kServiceUnit, state);
    // Without a service manager or an installed unit the server runs as a console
    // run, as the user starts it by hand.
    if (!outcome.Ok() || state.loadState == "not-found") {
        SERVER_LOG(INFO, kFunction, "No service installed (%d): starting the server in the background",
                   FailureCode(outcome));
        // The cap keeps the default pace of 1000 ms down to 100 ms here, while a shorter test
        // value, say 5, stays as it is.
        const int code = tsm::server::StartConsoleRun(std::min(m_TryMs, 100), 30000);
        return code == 0 ? 0 : fail(code);
    }
    if (StateOf(state) != tsm::os::kServiceStopped && StateOf(state) != tsm::os::kServiceStopPending) {
        SERVER_LOG(INFO, kFunction, "Cannot start the service because it is already running");
        return fail(4);
    }

    // systemd gives no wait hint: a pending stop may take as long as a stop verb
    // waits, and the check point the service reports counts as progress.
    long long since = tsm::GetTickCount64();
    // Progress is measured against the highest check point seen so far, starting with the one in
    // the first snapshot.
    int checkPoint = CheckPointOf(state);
    while (StateOf(state) == tsm::os::kServiceStopPending) {
        tsm::SleepMs(m_TryMs);
        outcome = control.Show(kServiceUnit, state);
        if (!outcome.Ok()) {
            SERVER_LOG(SEVERE, kFunction, "QueryServiceStatusEx failed (%d)", FailureCode(outcome));
            return fail(5);
        }
        // Only a rise restarts the time window. With the default limit, a check point going from 2
        // to 3 after 20 seconds allows 30 more seconds from then; an unchanged, lower or absent
        // one lets the clock run on.
        if (CheckPointOf(state) > checkPoint) {
            since = tsm::GetTickCount64();
            checkPoint = CheckPointOf(state);
        } else if (tsm::GetTickCount64() - since > m_StopTimeoutMs) {
            SERVER_LOG(SEVERE, kFunction, "Timeout waiting for service to stop");
            return fail(6);
        }
    }

    outcome = control.Start(kServiceUnit);
    if (!outcome.Ok()) {
        SERVER_LOG(SEVERE, kFunction, "StartService failed (%d)", FailureCode(outcome));
        return fail(7);
    }
    SERVER_LOG(INFO, kFunction, "Service start pending...");
    // The snapshot in hand dates from before the start request, so a new one is needed before the
    // loop below can test for start-pending.
    outcome = control.Show(kServiceUnit, state);
    if (!outcome.Ok()) {
        SERVER_LOG(SEVERE, kFunction, "QueryServiceStatusEx failed (%d)", FailureCode(outcome));
        return fail(8);
    }
    // The service's own start-pending report asks for 30000 ms.
    constexpr int kStartWaitHint = 30000;
    since = tsm::GetTickCount64();
    checkPoint = CheckPointOf(state);
    while (StateOf(state) == tsm::os::kServiceStartPending) {
        tsm::SleepMs(m_TryMs);
        outcome = control.Show(kServiceUnit, state);
        if (!outcome.Ok()) {
            SERVER_LOG(SEVERE, kFunction, "QueryServiceStatusEx failed (%d)", FailureCode(outcome));
            // Leaves the loop without a code of its own: the check for the running state below
            // decides the result, as it does after a timeout.
            break;
        }
        if (CheckPointOf(state) > checkPoint) {
            since = tsm::GetTickCount64();
            checkPoint = CheckPointOf(state);
        } else if (tsm::GetTickCount64() - since > kStartWaitHint) {
            break;
        }
    }
    if (StateOf(state) == tsm::os::kServiceRunning) {
        SERVER_LOG(INFO, kFunction, "Service started successfully.");
        return 0;
    }
    SERVER_LOG(SEVERE, kFunction, "Service not started. ");
    SERVER_LOG(SEVERE, kFunction, "  Current State: %d", StateOf(state));
    SERVER_LOG(SEVERE, kFunction, "  Exit Code: %d", state.execMainStatus);
    SERVER_LOG(SEVERE, kFunction, "  Check Point: %d", CheckPointOf(state));
    SERVER_LOG(SEVERE, kFunction, "  Wait Hint: %d",
               StateOf(state) == tsm::os::kServiceStartPending ? kStartWaitHint : 0);
    return fail(9);
}

void CTesmarinMediaServer::ServiceStopAsAdmin() {
    static constexpr const char* kFunction = "CTesmarinMediaServer::ServiceStopAsAdmin";
    // One deadline covers the whole verb. If an earlier pending stop takes 12 seconds of the
    // default 30, the wait after the stop request has 18 left; check points do not extend it,
    // unlike in ServiceStart.
    const long long started = tsm::GetTickCount64();
    auto timedOut = [&] { return tsm::GetTickCount64() - started > m_StopTimeoutMs; };
    ServiceControl control;
    ServiceState state;
    ServiceControl::Outcome outcome = control.Show(kServiceUnit, state);
    if (outcome.status < 0) {
        SERVER_LOG(SEVERE, kFunction, "Service manager unavailable (%d)", outcome.error);
        return;
    }
    if (!outcome.Ok()) {
        SERVER_LOG(SEVERE, kFunction, "QueryServiceStatusEx failed (%d)", outcome.status);
        return;
    }
    // A query can succeed for a unit that is not installed, so the load state needs its own test.
    if (state.loadState == "not-found") {
        SERVER_LOG(SEVERE, kFunction, "OpenService failed (%d)", ENOENT);
        return;
    }
    if (StateOf(state) == tsm::os::kServiceStopped) {
        SERVER_LOG(INFO, kFunction, "Service is already stopped.");
        return;
    }
    while (StateOf(state) == tsm::os::kServiceStopPending) {
        SERVER_LOG(INFO, kFunction, "Service stop pending...");
        tsm::SleepMs(m_TryMs);
        outcome = control.Show(kServiceUnit, state);
        if (!outcome.Ok()) {
            SERVER_LOG(SEVERE, kFunction, "QueryServiceStatusEx failed (%d)", FailureCode(outcome));
            return;
        }
        // Tested ahead of the deadline, so a stop seen in the last round still counts as success.
        if (StateOf(state) == tsm::os::kServiceStopped) {
            SERVER_LOG(INFO, kFunction, "Service stopped successfully.");
            return;
        }
        if (timedOut()) {
            SERVER_LOG(SEVERE, kFunction, "Service stop timed out.");
            return;
        }
    }
    // Reached from a state that is neither stopped nor stop-pending, so the loop below sleeps and
    // queries at least once before it can end.
    outcome = control.Stop(kServiceUnit);
    if (!outcome.Ok()) {
        SERVER_LOG(SEVERE, kFunction, "ControlService failed (%d)", FailureCode(outcome));
        return;
    }
    // Polled at the same pace as the other waits: no wait hint comes from systemd.
    while (StateOf(state) != tsm::os::kServiceStopped) {
        tsm::SleepMs(m_TryMs);
        outcome = control.Show(kServiceUnit, state);
        if (!outcome.Ok()) {
            SERVER_LOG(SEVERE, kFunction, "QueryServiceStatusEx failed (%d)", FailureCode(outcome));
            return;
        }
        if (StateOf(state) == tsm::os::kServiceStopped) break;
        if (timedOut()) {
            SERVER_LOG(SEVERE, kFunction, "Wait timed out");
            return;
        }
    }
    SERVER_LOG(INFO, kFunction, "Service stopped successfully");
}

void CTesmarinMediaServer::ServiceStop() {
    // A server that holds the data folder while the service does not run was run
    // from a console: it gets its stop signal.
    pid_t holder = 0;
    if (tsm::os::ServerInstance::IsRunning(CDBConfig::GetDBPath(), &holder)) {
        ServiceState state;
        const ServiceControl::Outcome outcome = ServiceControl().Show(kServiceUnit, state);
        // A failed query, a missing unit, a stopped state or an empty active state all point to a
        // console run. A service that is still starting or stopping counts as running and goes
        // through systemd.
        const bool serviceRuns = outcome.Ok() && state.loadState != "not-found" &&
                                 StateOf(state) != tsm::os::kServiceStopped && !state.activeState.empty();
        if (!serviceRuns) {
            tsm::server::StopConsoleRun(holder, std::min(m_TryMs, 100), m_StopTimeoutMs);
            return;
        }
    }
    // Also taken when nobody holds the data folder, since the unit may be active without a server
    // holding it yet.
    ServiceStopAsAdmin();
    SERVER_LOG(INFO, "CTesmarinMediaServer::ServiceStop", "Service stopped successfully");
}

int CTesmarinMediaServer::ServiceSetRunAuto() { return ServiceSetStartType(true, "setrunauto"); }

int CTesmarinMediaServer::ServiceSetRunManual() { return ServiceSetStartType(false, "setrunmanual"); }

// Rights come first, then the unit must exist: 1 means missing rights or a failed query, 2 that no
// unit is installed. Only the start type is touched; no start or stop is requested here.
int CTesmarinMediaServer::ServiceSetStartType(bool automatic, const char* verb) {
    const char* function =
        automatic ? "CTesmarinMediaServer::ServiceSetRunAuto" : "CTesmarinMediaServer::ServiceSetRunManual";
    if (!tsm::server::HasAdminRights(verb)) return 1;
    ServiceControl control;
    ServiceState state;
    const ServiceControl::Outcome outcome = control.Show(kServiceUnit, state);
    if (!outcome.Ok()) {
        SERVER_LOG(SEVERE, function, "Service manager unavailable (%d)\n", FailureCode(outcome));
        return 1;
    }
    if (state.loadState == "not-found") {
        SERVER_LOG(SEVERE, function, "OpenService failed (%d)\n", ENOENT);
        return 2;
    }
    const ServiceControl::Outcome changed = automatic ? control.Enable(kServiceUnit) : control.Disable(kServiceUnit);
    if (!changed.Ok()) SERVER_LOG(SEVERE, function, "ChangeServiceConfig failed (%d)", FailureCode(changed));
    return 0;
}
