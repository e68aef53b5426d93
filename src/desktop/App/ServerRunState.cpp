/*
 * Tells whether the server runs, as a service state: the instance check on the data folder decides
 * first, and the service manager is asked only when it finds none.
 */
#include "desktop/App/ServerRunState.h"

#include "core/Records/DBFuncsVersion.h"
#include "platform/os/DataFolder.h"
#include "platform/os/ServerInstance.h"
#include "platform/os/ServiceManager.h"
#include "platform/os/ServiceManagerBus.h"

namespace tsm::desktop {

int QueryServerRunState(const std::string& dataFolder) {
    if (tsm::os::ServerInstance::IsRunning(dataFolder)) return tsm::os::kServiceRunning;
    tsm::os::ServiceInfo info;
    int error = 0;
    const auto result = tsm::os::ServiceManagerBus::Query(CDBFuncsVersion::kServiceName, info, error);
    // A failed query and a state of 0 both read as stopped.
    if (result != tsm::os::ServiceManager::Result::kOk || info.state == 0) return tsm::os::kServiceStopped;
    return info.state;
}

int QueryServerRunState() { return QueryServerRunState(tsm::os::GetDataFolder()); }

}  // namespace tsm::desktop
