/*
 * Finds the server's state in two steps: the data folder's running instance first, then the
 * service manager. The way of asking the manager is passed in as a function, so the bus query and
 * the tool query share the same rules.
 */
#include "desktop/Base/ServerRunState.h"

#include "core/Records/DBFuncsVersion.h"
#include "platform/os/DataFolder.h"
#include "platform/os/ServerInstance.h"
#include "platform/os/ServiceManager.h"
#include "platform/os/ServiceManagerBus.h"

namespace tsm::desktop {

namespace {
using ServiceQuery = tsm::os::ServiceManager::Result (*)(const std::string&, tsm::os::ServiceInfo&, int&);

int RunState(const std::string& dataFolder, ServiceQuery query) {
    // A running instance settles the answer, whatever state the service manager would give, and
    // the query is not made.
    if (tsm::os::ServerInstance::IsRunning(dataFolder)) return tsm::os::kServiceRunning;
    tsm::os::ServiceInfo info;
    int error = 0;
    const auto result = query(CDBFuncsVersion::kServiceName, info, error);
    // A failed query and a state of 0 both count as stopped; the error code is dropped. Other
    // states, such as 2 or 3, pass through unchanged.
    if (result != tsm::os::ServiceManager::Result::kOk || info.state == 0) return tsm::os::kServiceStopped;
    return info.state;
}

tsm::os::ServiceManager::Result AskTheTool(const std::string& unit, tsm::os::ServiceInfo& info, int& error) {
    return tsm::os::ServiceManager::Instance().Query(unit, info, error);
}
}  // namespace

int QueryServerRunState(const std::string& dataFolder) {
    return RunState(dataFolder, &tsm::os::ServiceManagerBus::Query);
}

int QueryServerRunState() { return QueryServerRunState(tsm::os::GetDataFolder()); }

int QueryServerRunStateForAction() { return RunState(tsm::os::GetDataFolder(), &AskTheTool); }

}  // namespace tsm::desktop
