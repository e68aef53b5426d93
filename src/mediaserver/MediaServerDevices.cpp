/*
 * Puts one media server on each local network address and tells renderers which containers have
 * changed. CreateDevices has to run first: it fills m_MediaServers, the list the other methods
 * walk. When a container signal arrives, WatchMutexCallback empties the queue of changed folders
 * in the helper database and raises one event per server from it. After standby, ResumeFromStandby
 * has the same servers advertise themselves again. Nothing here locks the list.
 */
#include "mediaserver/MediaServerDevices.h"

#include <cstdlib>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/MediaServerHost.h"
#include "mediaserver/MediaServerLog.h"
#include "platform/http/HttpResult.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/UpnpEngine.h"

CMediaServerDevices::CMediaServerDevices(CMediaServerHost& host) : m_Host(host) {}

CMediaServerDevices::~CMediaServerDevices() = default;

bool CMediaServerDevices::CreateDevices(tsm::upnp::UpnpEngine& engine, const std::string& serverName, int firstPort) {
    std::vector<tsm::upnp::NetworkInterface> interfaces;
    if (!tsm::upnp::ListNetworkInterfaces(false, interfaces)) {
        // Started without devices, the server would run where no renderer finds it.
        MEDIASERVER_LOG(SEVERE, "CTesmarinMediaServer::Start", "No network cards found or accessible!");
        return false;
    }
    std::vector<std::string> addresses;
    for (const tsm::upnp::NetworkInterface& networkInterface : interfaces) {
        // An interface with two addresses contributes two entries, and so two servers.
        for (const tsm::upnp::NetworkAddress& entry : networkInterface.addresses) addresses.push_back(entry.address);
    }
    return CreateDevices(engine, serverName, firstPort, addresses);
}

// Ports are handed out in list order: with a first port of 5000, three addresses get 5000, 5001
// and 5002. The server ID is looked up by address and port together, so the order of the list
// matters to it.
bool CMediaServerDevices::CreateDevices(tsm::upnp::UpnpEngine& engine, const std::string& serverName, int firstPort,
                                        const std::vector<std::string>& addresses) {
    int port = firstPort;
    for (const std::string& address : addresses) {
        const std::string uuid = CDBConfig::GetDB(true, false)->GetServerID(address, static_cast<unsigned>(port));
        auto device = std::make_shared<CDBMediaServer>(m_Host, serverName, false, uuid,
                                                       static_cast<unsigned short>(port), true, address);
        // The list and the engine share ownership. The device enters the list before the engine
        // accepts it, so after a failure it is still there along with the earlier ones.
        m_MediaServers.push_back(device);
        if (engine.AddDevice(device) != tsm::kResultSuccess) return false;
        MEDIASERVER_LOG(INFO, "CMediaServerDevices::CreateDevices", "Adding server %s on IP %s:%d",
                        device->GetUUID().c_str(), address.c_str(), port);
        ++port;
    }
    return true;
}

// Other signals return before any database is opened, so they have nothing to release.
void CMediaServerDevices::WatchMutexCallback(uint32_t index) {
    if (index != CMediaServerHost::kSignalContainersDesktop && index != CMediaServerHost::kSignalContainersServer)
        return;
    CDB* db = CDB::GetDB(true);
    CDBHelper* helper = CDBHelper::GetDB(true);
    std::vector<long long> folderIDs;
    helper->GetUpdateIDs(folderIDs);
    std::vector<std::string> objectIDs;
    // During a scan the signal comes after every file: one commit for the drain, not
    // one per folder, spares the queues the helper database's write lock.
    const bool batch = folderIDs.size() > 1 && helper->BeginTransaction();
    // The IDs are already copied, so the queue can be emptied before the events go out. If the
    // transaction could not begin, batch is false and each delete stands alone.
    for (long long folderID : folderIDs) helper->DeleteUpdateID(folderID);
    if (batch) helper->EndTransaction();
    for (long long folderID : folderIDs) {
        // IDs of 0 or below leave the queue with the others but are not announced.
        if (folderID <= 0) continue;
        std::string objectID;
        db->GetFolderObjectID(folderID, objectID);
        MEDIASERVER_LOG(FINER, "CMediaServerDevices::WatchMutexCallback", "ContainerUpdateID: %s", objectID.c_str());
        objectIDs.push_back(std::move(objectID));
    }
    if (!objectIDs.empty()) {
        for (const auto& device : m_MediaServers) {
            tsm::upnp::Service* directory = device->FindServiceById(CDBMediaServer::kContentDirectoryId);
            if (!directory) continue;
            std::string value;
            directory->GetStateVariableValue("SystemUpdateID", value);
            // An empty value converts to 0, so the first container then gets 1.
            unsigned long long updateID = std::strtoull(value.c_str(), nullptr, 10);
            // Renderers read the variable as "id,update id" pairs; every container of
            // this drain goes into the one event.
            std::string pairs;
            for (const std::string& objectID : objectIDs) {
                // The variable is an unsigned 32-bit number: after 4294967295 it goes on with 0.
                updateID = (updateID + 1) & 0xFFFFFFFFull;
                if (!pairs.empty()) pairs += ',';
                // With a current value of 7 and containers A and B the text becomes "A,8,B,9", and
                // SystemUpdateID is then set to 9, the number of the last pair. Each server counts
                // from its own value.
                pairs += objectID + "," + std::to_string(updateID);
            }
            directory->SetStateVariable("ContainerUpdateIDs", pairs);
            directory->SetStateVariable("SystemUpdateID", std::to_string(updateID));
        }
    }
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
}

void CMediaServerDevices::ResumeFromStandby() {
    for (const auto& device : m_MediaServers) device->ResendServerAdvertisment();
}
