/*
 * Keeps the device records in step with what UPnP discovery and events report. A discovered device
 * passes the AV filter, is matched to an existing row or given a new one, and may have its icon
 * fetched on a separate thread; then its transport actions are asked for and the change callback
 * runs. Events of the AVTransport service add action bits to the row found by UUID, so they have
 * effect only once discovery has stored that UUID. Removals and action responses leave the records
 * alone. Methods that open the configuration database release it again before they return.
 */
#include "mediaserver/DBMediaServerListener.h"

#include "core/Database/Config/DBConfig.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/ThreadDownloadImage.h"
#include "platform/http/HttpResult.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/TaskManager.h"

namespace {

// One match is enough for IsAVDevice, so a device that offers ContentDirectory alone passes as
// well as one that can play.
constexpr const char* kAVServiceIds[] = {
    "urn:upnp-org:serviceId:RenderingControl",
    "urn:upnp-org:serviceId:ConnectionManager",
    "urn:upnp-org:serviceId:AVTransport",
    "urn:upnp-org:serviceId:ContentDirectory",
};
constexpr const char* kAVTransportId = "urn:upnp-org:serviceId:AVTransport";
constexpr const char* kDefaultFriendlyName = "Default Device";

// Bits of a row's ActionsMask. The mask is written back with the row, so changing a value would
// change the meaning of masks already stored.
constexpr int kActionPlay = 1;
constexpr int kActionPause = 2;
constexpr int kActionStop = 4;

// A renderer that made requests before discovery met it has a row of its address and
// MAC but no UUID (recognition of requests makes those): that row is this device.
bool FindRowOfRequests(CDBConfig& config, const std::string& ip, const std::string& mac,
                       std::unique_ptr<CDBDevice>& row) {
    // The lookup fills a local first: a candidate that already has a UUID is some other device,
    // and the caller's row must not be replaced by it. On false, row still holds whatever it held
    // before.
    std::unique_ptr<CDBDevice> candidate;
    if (ip.empty() || !config.GetDeviceByIPMAC(ip, mac, candidate, "") || !candidate || !candidate->DeviceUUID.empty())
        return false;
    row = std::move(candidate);
    return true;
}

// Embedded devices carry no description URL of their own: they share their root's.
std::string DescriptionUrlOf(const tsm::upnp::DeviceData& device) {
    // The climb ends at the first description URL found, or at the root; the result is empty when
    // none on the way has one.
    const tsm::upnp::DeviceData* at = &device;
    while (at->GetDescriptionUrl().empty() && at->GetParent()) at = at->GetParent();
    return at->GetDescriptionUrl();
}

}  // namespace

CDBMediaServerListener::CDBMediaServerListener(bool serverFlag, CDevices* devices, DevicesChanged devicesChanged,
                                               TransportActionsQuery transportActions,
                                               tsm::upnp::TaskManager& taskManager)
    : m_ServerFlag(serverFlag),
      m_Devices(devices),
      m_DevicesChanged(std::move(devicesChanged)),
      m_TransportActions(std::move(transportActions)),
      m_TaskManager(taskManager) {}

CDBMediaServerListener::~CDBMediaServerListener() { CDBConfig::ReleaseDB(false); }

bool CDBMediaServerListener::IsAVDevice(const tsm::upnp::DeviceData& device) {
    for (const char* id : kAVServiceIds) {
        if (device.FindServiceById(id)) return true;
    }
    return false;
}

// The icon URL is the device's own claim, so it is accepted only over plain http and from the host
// that served the description. Otherwise a device could make the server send requests to other
// hosts. An empty result means there is nothing to fetch; ports are not compared.
std::string CDBMediaServerListener::GetSafeIconUrl(const tsm::upnp::DeviceData& device) {
    const std::string url = device.GetIconUrl();
    if (url.empty()) return url;
    const tsm::http::HttpUrl icon(url);
    const tsm::http::HttpUrl description(DescriptionUrlOf(device));
    if (!icon.IsValid() || !description.IsValid() || !tsm::str::EqualsNoCase(icon.GetScheme(), "http") ||
        !tsm::str::EqualsNoCase(icon.GetHost(), description.GetHost())) {
        MEDIASERVER_LOG(WARNING, "CDBMediaServerListener::OnDeviceAdded", "Icon not fetched from %s for %s",
                        url.c_str(), device.GetUUID().c_str());
        return {};
    }
    return url;
}

// Turns a comma-separated action list into bits; uuid serves the log only. "Play, Pause,Seek"
// gives 1 | 4 for Play and 2 for Pause, so 7, while Seek adds nothing.
int CDBMediaServerListener::ActionsMaskOf(const std::string& uuid, const std::string& actions) {
    int mask = 0;
    std::size_t start = 0;
    // The last part sets comma to the size and start to one beyond it, which ends the loop. A
    // start equal to the size, after a trailing comma or for an empty list, is still valid for
    // substr and yields an empty part.
    while (start <= actions.size()) {
        std::size_t comma = actions.find(',', start);
        if (comma == std::string::npos) comma = actions.size();
        std::string part = actions.substr(start, comma - start);
        tsm::str::Trim(part, " \t");
        // Must advance before the empty part is skipped, or "PLAY,,STOP" would loop forever.
        start = comma + 1;
        if (part.empty()) continue;
        MEDIASERVER_LOG(INFO, "CDBMediaServerListener::OnEventNotify", "%s: %s", uuid.c_str(), part.c_str());
        // Whoever can play can also stop.
        if (tsm::str::EqualsNoCase(part, "PLAY"))
            mask |= kActionPlay | kActionStop;
        else if (tsm::str::EqualsNoCase(part, "PAUSE"))
            mask |= kActionPause;
        else if (tsm::str::EqualsNoCase(part, "STOP"))
            mask |= kActionStop;
    }
    return mask;
}

int CDBMediaServerListener::OnDeviceAdded(std::shared_ptr<tsm::upnp::DeviceData> device) {
    if (!device || !IsAVDevice(*device)) return 0;
    // Our own server's devices are no client: they would be listed as a renderer and
    // offered as a transcoding target.
    if (device->GetModelName() == CDBMediaServer::kModelName) return 0;
    // Opened after the early returns, which therefore have nothing to release; the paths below all
    // meet at the ReleaseDB at the end.
    CDBConfig* config = CDBConfig::GetDB(m_ServerFlag, false);

    const std::string uuid = device->GetUUID();
    const std::string ip = tsm::http::HttpUrl(DescriptionUrlOf(*device)).GetHost();
    const std::string mac = m_Devices ? m_Devices->GetMAC(device->GetLocalIP(), ip) : std::string();
    const std::string& model = device->GetModelName();
    const std::string& name = device->GetFriendlyName();
    std::string definition;
    if (m_Devices && (!model.empty() || !name.empty())) definition = m_Devices->GetDeviceModelName(model, name);

    std::unique_ptr<CDBDevice> row;
    // The second lookup runs only when the first fails. A hit in either leads to the update
    // branch, where a row made from requests gains its UUID instead of the device getting a second
    // row.
    if (!config->GetDeviceDB(ip, mac, uuid, row, definition) && !FindRowOfRequests(*config, ip, mac, row)) {
        // A record left by the lookup is a neighbour of the same MAC, not this device.
        bool allow = true;
        // Access and rating come from the general settings for a new device only; the update
        // branch leaves those of a known row as they are.
        int level = 0;
        config->GetAccessSettings(allow, level);
        row = std::make_unique<CDBDevice>();
        row->IPAddress = ip;
        row->MACAddress = mac;
        row->DeviceUUID = uuid;
        row->DeviceManufacturer = device->GetManufacturer();
        row->DeviceModel = model;
        row->DeviceFriendlyName = name;
        row->DeviceAccess = allow;
        row->DeviceRating = level;
        if (!definition.empty()) row->DeviceDefinition = definition;
        row->ID = config->AddDevice(*row);
        // Without a row the icon would be stored with nothing pointing to it.
        if (row->ID > 0) FetchIcon(*device, row->ID);
    } else {
        bool changed = false;
        // Discovery only fills gaps: a field is written when the caller finds it replaceable and
        // the device has a value for it. The shared flag lets one UpdateDevice cover all the
        // changes, and none when nothing changed.
        auto fill = [&changed](std::string& field, const std::string& value, bool replace) {
            if (!replace || value.empty()) return;
            field = value;
            changed = true;
        };
        fill(row->DeviceUUID, uuid, row->DeviceUUID.empty());
        fill(row->DeviceManufacturer, device->GetManufacturer(), row->DeviceManufacturer.empty());
        fill(row->DeviceModel, model, row->DeviceModel.empty());
        fill(row->DeviceFriendlyName, name, IsPlaceholderName(row->DeviceFriendlyName));
        MEDIASERVER_LOG(INFO, "CDBMediaServerListener::OnDeviceAdded", "Device definition: %s",
                        row->DeviceDefinition.c_str());
        // A definition the user fixed stays; any other follows the device's names.
        const bool fixed = row->StaticDevice && !tsm::str::EqualsNoCase(row->DeviceDefinition, "0");
        // Runs after the fills and reads the row's names, so names just learned count and stored
        // ones take precedence over the device's. A static row whose definition is "0" is not
        // treated as fixed and is recognised anew.
        if (!fixed && m_Devices && (!row->DeviceModel.empty() || !row->DeviceFriendlyName.empty())) {
            const std::string recognised = m_Devices->GetDeviceModelName(row->DeviceModel, row->DeviceFriendlyName);
            if (!tsm::str::EqualsNoCase(recognised, row->DeviceDefinition)) {
                row->DeviceDefinition = recognised;
                changed = true;
            }
        }
        if (changed) config->UpdateDevice(*row);
        // A row still without a thumbnail tries again at each discovery, which also makes up for
        // an earlier download that failed.
        if (row->ThumbnailID < 1) FetchIcon(*device, row->ID);
    }

    // Asked after the row is written, because OnEventNotify looks the row up by this UUID. It is
    // the row's value, which the fill above keeps when one was already stored.
    if (m_TransportActions) m_TransportActions(row->DeviceUUID);
    row.reset();
    NotifyDevicesChanged();
    CDBConfig::ReleaseDB(false);
    return 0;
}

// A placeholder may be overwritten by the name the device announces; any other name is kept, so
// one chosen by the user survives rediscovery. Without m_Devices only the empty and the default
// name count.
bool CDBMediaServerListener::IsPlaceholderName(const std::string& friendlyName) const {
    if (friendlyName.empty() || tsm::str::EqualsNoCase(friendlyName, kDefaultFriendlyName)) return true;
    // Recognition of requests names a renderer it does not know after the generic definition.
    const CDevice* generic = m_Devices ? m_Devices->GetDeviceDefinition("0") : nullptr;
    return generic && !generic->DisplayName.empty() && friendlyName == generic->DisplayName;
}

void CDBMediaServerListener::FetchIcon(const tsm::upnp::DeviceData& device, long long rowId) {
    const std::string url = GetSafeIconUrl(device);
    if (url.empty()) return;
    auto download = std::make_shared<CThreadDownloadImage>(true, url, CThreadDownloadImage::kDeviceIcon, rowId,
                                                           m_DevicesChanged, m_TaskManager);
    // A failed start is only logged: the row stays usable without an icon.
    if (!download->Start()) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerListener::OnDeviceAdded",
                        "Failed to start downloading thread for url: %s", url.c_str());
    }
}

void CDBMediaServerListener::NotifyDevicesChanged() {
    if (m_DevicesChanged) m_DevicesChanged();
}

// The row is not deleted, so access settings, definition and known actions are there when the
// device returns.
int CDBMediaServerListener::OnDeviceRemoved(std::shared_ptr<tsm::upnp::DeviceData> device) {
    MEDIASERVER_LOG(INFO, "CDBMediaServerListener::OnDeviceRemoved", "Removed: %s",
                    device ? device->GetUUID().c_str() : "");
    NotifyDevicesChanged();
    return 0;
}

int CDBMediaServerListener::OnActionResponse(int result, std::shared_ptr<tsm::upnp::Action> action, void*) {
    if (!action) return 0;
    const tsm::upnp::Service* service = action->GetService();
    // Stays null when the action has no service or the service no device; both cases are logged as
    // "NO SERVICE", and even a successful response then counts as a warning.
    const tsm::upnp::DeviceData* device = service ? service->GetDevice() : nullptr;
    const char* name = action->GetName().c_str();
    if (result != tsm::kResultSuccess) {
        if (device) {
            MEDIASERVER_LOG(SEVERE, "CDBMediaServerListener::OnActionResponse", "%s (%s): %d: %s", name,
                            device->GetUUID().c_str(), action->GetErrorCode(), action->GetErrorDescription().c_str());
        } else {
            MEDIASERVER_LOG(SEVERE, "CDBMediaServerListener::OnActionResponse", "%s: %d: %s (NO SERVICE)", name,
                            action->GetErrorCode(), action->GetErrorDescription().c_str());
        }
    } else if (device) {
        MEDIASERVER_LOG(INFO, "CDBMediaServerListener::OnActionResponse", "%s (%s)", name, device->GetUUID().c_str());
    } else {
        MEDIASERVER_LOG(WARNING, "CDBMediaServerListener::OnActionResponse", "%s (NO SERVICE)", name);
    }
    return 0;
}

int CDBMediaServerListener::OnEventNotify(tsm::upnp::Service* service,
                                          const std::vector<tsm::upnp::StateVariable>& variables) {
    if (!service || !tsm::str::EqualsNoCase(service->GetServiceID(), kAVTransportId)) return 0;
    if (variables.empty()) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerListener::OnEventNotify", "Vars not found!");
        return 0;
    }
    const std::string uuid = service->GetDevice() ? service->GetDevice()->GetUUID() : std::string();
    // Set once a variable has opened the database, so events without transport actions neither
    // open nor release it.
    bool connected = false;
    for (const auto& variable : variables) {
        MEDIASERVER_LOG(FINER, "CDBMediaServerListener::OnEventNotify", "Processing statevar: %s",
                        variable.name.c_str());
        if (!tsm::str::EqualsNoCase(variable.name, "CurrentTransportActions") || variable.value.empty()) continue;
        CDBConfig* config = CDBConfig::GetDB(m_ServerFlag, false);
        connected = true;
        // Read afresh for each matching variable, so a second one in the same event builds on the
        // mask just saved. A mask of 5 that receives "PAUSE" becomes 7, and a later "STOP" leaves
        // it at 7.
        std::unique_ptr<CDBDevice> row;
        // An unknown device skips the variable rather than returning, so the release after the
        // loop is still reached.
        if (uuid.empty() || !config->GetDeviceByUUID(uuid, row) || !row) continue;
        // Actions once announced stay known: bits are only added.
        row->ActionsMask |= ActionsMaskOf(uuid, variable.value);
        config->UpdateDevice(*row);
    }
    // Events arrive on short-lived threads of the event server.
    if (connected) CDBConfig::ReleaseDB(false);
    return 0;
}
