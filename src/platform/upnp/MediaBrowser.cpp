/*
 * Follows the control point's device callbacks to keep a list of media servers, and sends blocking
 * Browse calls to a server. A device has to pass the type and service test and then the OnMSAdded
 * hook before it is listed under m_Lock; callers get a copy of the list, so they can walk it
 * without the lock. BrowseSync does not consult the list: it works on the server it is handed and
 * passes the answer's Result text to ParseDidl.
 */
#include "platform/upnp/MediaBrowser.h"

#include <algorithm>
#include <cstring>

#include "platform/http/HttpResult.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/DeviceData.h"

namespace tsm::upnp {

namespace {

// Ends at the colon before the version, so the prefix test accepts MediaServer:1 as well as later
// versions.
constexpr const char* kServerType = "urn:schemas-upnp-org:device:MediaServer:";
constexpr const char* kContentDirectory = "urn:schemas-upnp-org:service:ContentDirectory:*";
constexpr const char* kConnectionManager = "urn:schemas-upnp-org:service:ConnectionManager:*";
constexpr int kBrowseTimeoutMs = 30000;

}  // namespace

// The control point is used at once and must not be null; the shared pointer keeps it alive until
// the destructor has unregistered this listener.
MediaBrowser::MediaBrowser(std::shared_ptr<ControlPoint> controlPoint) : m_ControlPoint(std::move(controlPoint)) {
    m_ControlPoint->AddListener(this);
}

MediaBrowser::~MediaBrowser() { m_ControlPoint->RemoveListener(this); }

bool MediaBrowser::IsMediaServer(const DeviceData& device) {
    return device.GetType().compare(0, std::strlen(kServerType), kServerType) == 0 &&
           device.FindServiceByType(kContentDirectory) && device.FindServiceByType(kConnectionManager);
}

std::vector<std::shared_ptr<DeviceData>> MediaBrowser::GetMediaServers() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Servers;
}

int MediaBrowser::OnDeviceAdded(std::shared_ptr<DeviceData> device) {
    // The hook runs before the lock is taken, so an override may call GetMediaServers without
    // blocking on the non-recursive mutex.
    if (!device || !IsMediaServer(*device) || !OnMSAdded(device)) return kResultSuccess;
    std::lock_guard<std::mutex> lock(m_Lock);
    // A server announced again under the same UUID replaces its old entry, so the list holds one
    // object per UUID, the latest.
    m_Servers.erase(std::remove_if(m_Servers.begin(), m_Servers.end(),
                                   [&](const auto& s) { return s->GetUUID() == device->GetUUID(); }),
                    m_Servers.end());
    m_Servers.push_back(std::move(device));
    return kResultSuccess;
}

int MediaBrowser::OnDeviceRemoved(std::shared_ptr<DeviceData> device) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Compares pointers, not UUIDs: the removal of an object that was already replaced leaves the
    // newer entry in place.
    m_Servers.erase(std::remove(m_Servers.begin(), m_Servers.end(), device), m_Servers.end());
    return kResultSuccess;
}

int MediaBrowser::BrowseSync(const std::shared_ptr<DeviceData>& server, const std::string& objectId, bool metadata,
                             std::vector<std::unique_ptr<DidlReadObject>>& objects, int start, int count) {
    // Emptied first, so a failure before the parsing does not leave the objects of an earlier call
    // behind.
    objects.clear();
    std::shared_ptr<Action> action = m_ControlPoint->CreateAction(server, kContentDirectory, "Browse");
    if (!action) return kResultNoSuchItem;
    // Servers with a short SCPD take what they declare; the rest is left out.
    action->SetArgumentValue("ObjectID", objectId);
    action->SetArgumentValue("BrowseFlag", metadata ? "BrowseMetadata" : "BrowseDirectChildren");
    action->SetArgumentValue("Filter", "*");
    action->SetArgumentValue("StartingIndex", std::to_string(start));
    // ContentDirectory reads a RequestedCount of 0 as all entries, so the default start 0 and
    // count 0 ask for the whole list.
    action->SetArgumentValue("RequestedCount", std::to_string(count));
    action->SetArgumentValue("SortCriteria", "");
    int result = m_ControlPoint->InvokeActionSync(*action, kBrowseTimeoutMs);
    if (result != kResultSuccess) return result;
    // The call itself can succeed while the action carries a UPnP error; the code is folded into
    // kResultFailure here, so the caller does not see which one it was.
    if (action->GetErrorCode() != 0) return kResultFailure;
    return ParseDidl(action->GetArgumentValue("Result"), objects);
}

}  // namespace tsm::upnp
