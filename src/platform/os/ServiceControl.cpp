/*
 * Turns each request about a unit into one argument vector for systemctl and hands it to a command
 * runner. The public verbs differ only in their arguments, and Run puts the program in front and
 * packs the exit status and errno into an Outcome. Show also parses the printed text into a
 * ServiceState. Objects built without a runner share one process-wide runner, guarded by
 * s_RunnerLock.
 */
#include "platform/os/ServiceControl.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/os/SpawnCommandRunner.h"
#include "platform/os/SystemProgram.h"
#include "platform/os/SystemctlShow.h"

namespace tsm::os {

namespace {

std::mutex s_RunnerLock;
std::shared_ptr<ServiceCommandRunner> s_Runner;

}  // namespace

void ServiceControl::SetRunnerForTesting(std::shared_ptr<ServiceCommandRunner> runner) {
    std::lock_guard<std::mutex> guard(s_RunnerLock);
    // Objects built earlier keep the runner they took in their constructor, so a test sets its
    // runner before building them.
    s_Runner = std::move(runner);
}

std::shared_ptr<ServiceCommandRunner> ServiceControl::DefaultRunner() {
    std::lock_guard<std::mutex> guard(s_RunnerLock);
    if (!s_Runner) s_Runner = std::make_shared<SpawnCommandRunner>(30000);
    return s_Runner;
}

ServiceControl::ServiceControl(std::shared_ptr<ServiceCommandRunner> runner)
    : m_Runner(runner ? std::move(runner) : DefaultRunner()) {}

ServiceControl::Outcome ServiceControl::Run(std::vector<std::string> arguments, std::string* output) {
    std::string program = FindSystemProgram("systemctl");
    // The runner gets a non-empty argv[0] even when the lookup finds nothing.
    if (program.empty()) program = "/usr/bin/systemctl";
    arguments.insert(arguments.begin(), program);
    std::string text;
    Outcome outcome;
    outcome.status = m_Runner->Run(arguments, text, outcome.error);
    if (output) *output = std::move(text);
    return outcome;
}

ServiceControl::Outcome ServiceControl::Start(const std::string& unit) {
    // With --no-block, status 0 means only that the job was queued; Show tells how it went. The
    // "--" keeps a unit name with a leading dash from being read as an option.
    return Run({"start", "--no-block", "--", unit});
}

ServiceControl::Outcome ServiceControl::Stop(const std::string& unit) {
    return Run({"stop", "--no-block", "--", unit});
}

ServiceControl::Outcome ServiceControl::Enable(const std::string& unit) { return Run({"enable", "--", unit}); }

ServiceControl::Outcome ServiceControl::Disable(const std::string& unit) { return Run({"disable", "--", unit}); }

ServiceControl::Outcome ServiceControl::DaemonReload() { return Run({"daemon-reload"}); }

ServiceControl::Outcome ServiceControl::Show(const std::string& unit, ServiceState& state) {
    state = ServiceState();
    std::string output;
    const Outcome outcome =
        Run({"show", "--no-pager", "--property=LoadState,ActiveState,SubState,ExecMainStatus,StatusText", "--", unit},
            &output);
    if (!outcome.Ok()) return outcome;
    std::map<std::string, std::string> values = ParseSystemctlShow(output);
    state.loadState = values["LoadState"];
    state.activeState = values["ActiveState"];
    state.subState = values["SubState"];
    // A missing property reads as empty text, which atoi turns into 0.
    state.execMainStatus = std::atoi(values["ExecMainStatus"].c_str());
    state.statusText = values["StatusText"];
    return outcome;
}

}  // namespace tsm::os
