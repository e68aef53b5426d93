/*
 * Keeps a list of media renderers from the control point's device callbacks, reads their evented
 * state, and sends them actions whose answers come back asynchronously. A new renderer is asked
 * for its sinks, listed, offered to OnMRAdded and then subscribed, in that order. Commands go out
 * through Send, and OnActionResponse later turns each answer into a result hook chosen by service
 * type and action name. m_Lock guards only the list and is released before hooks or network calls
 * run, so hooks may use the lookups.
 */
#include "platform/upnp/MediaController.h"

#include <algorithm>
#include <cstring>

#include "platform/http/HttpResult.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/ProtocolInfoMatch.h"
#include "platform/upnp/Service.h"

namespace tsm::upnp {

namespace {

constexpr const char* kRendererType = "urn:schemas-upnp-org:device:MediaRenderer:";
constexpr int kProtocolInfoTimeoutMs = 5000;

// Cuts the trailing star and compares the rest as a prefix: "...:AVTransport:*" becomes
// "...:AVTransport:", which matches "...:AVTransport:1" and "...:AVTransport:2" alike. A null
// service gives false. The type must not be empty, since the length minus one would wrap around.
bool IsService(const Service* service, const char* typeWithStar) {
    const std::string prefix(typeWithStar, std::strlen(typeWithStar) - 1);
    return service && service->GetServiceType().compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// The control point must not be null. Holding it by shared pointer guarantees it still exists when
// the destructor unregisters.
MediaController::MediaController(std::shared_ptr<ControlPoint> controlPoint) : m_ControlPoint(std::move(controlPoint)) {
    m_ControlPoint->AddListener(this);
}

MediaController::~MediaController() { m_ControlPoint->RemoveListener(this); }

// AVTransport is not asked for here, so a renderer without it is still listed, and code that looks
// up that service has to cope with null.
bool MediaController::IsMediaRenderer(const DeviceData& device) {
    return device.GetType().compare(0, std::strlen(kRendererType), kRendererType) == 0 &&
           device.FindServiceByType(kConnectionManager) && device.FindServiceByType(kRenderingControl);
}

// On a miss the device argument is left as it was. On a hit the caller gets a shared pointer,
// which keeps the device alive even if it is removed from the list right after the lock is
// released.
bool MediaController::FindRenderer(const std::string& uuid, std::shared_ptr<DeviceData>& device) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const auto& renderer : m_Renderers) {
        if (renderer->GetUUID() == uuid) {
            device = renderer;
            return true;
        }
    }
    return false;
}

// The lock covers only the lookup; the local shared pointer holds the device while its variable is
// read. An unknown renderer, a missing service and a variable that cannot be read all give
// kResultNoSuchItem, so callers cannot tell them apart.
int MediaController::GetStateVariable(const std::string& uuid, const std::string& serviceType, const std::string& name,
                                      std::string& value) const {
    std::shared_ptr<DeviceData> device;
    if (!FindRenderer(uuid, device)) return kResultNoSuchItem;
    Service* service = device->FindServiceByType(serviceType);
    if (!service || !service->GetStateVariableValue(name, value)) return kResultNoSuchItem;
    return kResultSuccess;
}

int MediaController::GetTransportState(const std::string& uuid, std::string& state) const {
    int result = GetStateVariable(uuid, kAVTransport, "TransportState", state);
    // A variable that reads successfully but is empty is turned into kResultNoSuchItem; other
    // failures pass through unchanged.
    return result == kResultSuccess && state.empty() ? kResultNoSuchItem : result;
}

int MediaController::GetProtocolInfoSink(const std::string& uuid, std::vector<std::string>& sinks) const {
    std::string list;
    int result = GetStateVariable(uuid, kConnectionManager, "SinkProtocolInfo", list);
    if (result != kResultSuccess) return result;
    // The output is replaced only on success; after a failure the caller's vector still has its
    // old content.
    sinks = SplitProtocolInfoList(list);
    return kResultSuccess;
}

int MediaController::OnDeviceAdded(std::shared_ptr<DeviceData> device) {
    if (!device || !IsMediaRenderer(*device)) return kResultSuccess;
    // The sinks are asked for first: a renderer that can be found can be chosen a resource for.
    // Its events bring them too, once subscribed, but maybe later than a first play.
    Service* connections = device->FindServiceByType(kConnectionManager);
    // This blocks the callback for up to 5000 ms, without holding m_Lock. The connections pointer
    // needs no null check because IsMediaRenderer has just required that service. A failed call or
    // an empty Sink leaves the variable untouched, and the renderer is listed all the same.
    auto action = m_ControlPoint->CreateAction(device, kConnectionManager, "GetProtocolInfo");
    if (action && m_ControlPoint->InvokeActionSync(*action, kProtocolInfoTimeoutMs) == kResultSuccess &&
        !action->GetArgumentValue("Sink").empty()) {
        connections->SetStateVariable("SinkProtocolInfo", action->GetArgumentValue("Sink"), true);
    }
    {
        // The lock has its own block so that it is released before OnMRAdded and the
        // subscriptions. An entry with the same UUID is dropped first, so a renderer that comes
        // back is held once, as its newest object.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Renderers.erase(std::remove_if(m_Renderers.begin(), m_Renderers.end(),
                                         [&](const auto& r) { return r->GetUUID() == device->GetUUID(); }),
                          m_Renderers.end());
        m_Renderers.push_back(device);
    }
    // A false from the hook skips only the subscriptions: the renderer stays listed, and its
    // removal is still reported to OnMRRemoved.
    if (!OnMRAdded(device)) return kResultSuccess;
    // Without its events a renderer's state is never known: a refused or unanswered
    // subscription (a busy renderer) is asked once more.
    for (const char* type : {kAVTransport, kConnectionManager, kRenderingControl}) {
        Service* service = device->FindServiceByType(type);
        // A service the renderer lacks is skipped. One that fails twice does not stop the loop, so
        // the remaining services still get their subscription.
        if (service && m_ControlPoint->Subscribe(service) != kResultSuccess) m_ControlPoint->Subscribe(service);
    }
    return kResultSuccess;
}

// Looks for this very object, not its UUID. An object that was never listed, or that a newer one
// with the same UUID has replaced, is ignored without a call to OnMRRemoved.
int MediaController::OnDeviceRemoved(std::shared_ptr<DeviceData> device) {
    if (!device) return kResultSuccess;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        auto found = std::find(m_Renderers.begin(), m_Renderers.end(), device);
        if (found != m_Renderers.end()) {
            m_Renderers.erase(found);
            known = true;
        }
    }
    // Called after the lock is released, when the renderer can no longer be found in the list.
    if (known) OnMRRemoved(device);
    return kResultSuccess;
}

// Matches services by address and does not dereference the argument, so a pointer that belongs to
// no listed renderer gives null. The returned shared pointer keeps the owner alive for the caller.
std::shared_ptr<DeviceData> MediaController::RendererOf(const Service* service) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const auto& renderer : m_Renderers) {
        for (const auto& own : renderer->GetServices()) {
            if (own.get() == service) return renderer;
        }
    }
    return nullptr;
}

int MediaController::OnEventNotify(Service* service, const std::vector<StateVariable>& variables) {
    // Events of devices outside the list, such as media servers on the same control point, are
    // dropped here.
    if (RendererOf(service)) OnMRStateVariablesChanged(service, variables);
    return kResultSuccess;
}

int MediaController::OnActionResponse(int result, std::shared_ptr<Action> action, void* userData) {
    if (!action) return kResultSuccess;
    Service* service = action->GetService();
    std::shared_ptr<DeviceData> device = RendererOf(service);
    // An answer may overtake the renderer's own added callback (another listener asked it first).
    if (!device && service && service->GetDevice())
        device = m_ControlPoint->FindDevice(service->GetDevice()->GetUUID());
    // The fallback searches the control point's devices of whatever type, so the renderer test is
    // repeated before a hook sees the device.
    if (!device || !IsMediaRenderer(*device)) return kResultSuccess;
    const std::string& name = action->GetName();
    // The service type is tested along with the name, so a same-named action of another service
    // does not reach these hooks. Actions outside this chain are ignored, with success returned.
    if (IsService(service, kAVTransport)) {
        if (name == "GetCurrentTransportActions") {
            // The answer is a comma-separated list: "Play, Pause,,Stop" yields Play, Pause and
            // Stop, with blanks trimmed and empty parts dropped. When the action failed the hook
            // still runs, with the error result and an empty list.
            std::vector<std::string> actions;
            if (result == kResultSuccess) {
                for (std::string each : tsm::str::Split(action->GetArgumentValue("Actions"), ',')) {
                    tsm::str::Trim(each);
                    if (!each.empty()) actions.push_back(each);
                }
            }
            OnGetCurrentTransportActionsResult(result, device, actions, userData);
        } else if (name == "SetAVTransportURI") {
            OnSetAVTransportURIResult(result, device, userData);
        } else if (name == "SetNextAVTransportURI") {
            OnNextResult(result, device, userData);
        } else if (name == "Play") {
            OnPlayResult(result, device, userData);
        } else if (name == "Pause") {
            OnPauseResult(result, device, userData);
        } else if (name == "Stop") {
            OnStopResult(result, device, userData);
        } else if (name == "Seek") {
            OnSeekResult(result, device, userData);
        }
    } else if (IsService(service, kRenderingControl) && name == "SetMute") {
        OnSetMuteResult(result, device, userData);
    }
    return kResultSuccess;
}

// Common path of the commands below. If the action cannot be created or one of the caller's
// arguments is refused, it returns that error before anything is sent, so the caller should not
// wait for a result hook. The user data is handed on as it is and not freed here, so the caller
// owns it.
int MediaController::Send(const std::shared_ptr<DeviceData>& device, const char* serviceType, const char* actionName,
                          const std::vector<std::pair<std::string, std::string>>& arguments, void* userData) {
    std::shared_ptr<Action> action = m_ControlPoint->CreateAction(device, serviceType, actionName);
    if (!action) return kResultNoSuchItem;
    action->SetArgumentValue("InstanceID", "0");
    for (const auto& [name, value] : arguments) {
        int result = action->SetArgumentValue(name, value);
        if (result != kResultSuccess) return result;
    }
    return m_ControlPoint->InvokeAction(action, userData);
}

int MediaController::SetAVTransportURI(const std::shared_ptr<DeviceData>& device, const std::string& uri,
                                       const std::string& metadata, void* userData) {
    return Send(device, kAVTransport, "SetAVTransportURI", {{"CurrentURI", uri}, {"CurrentURIMetaData", metadata}},
                userData);
}

// The answer arrives at OnNextResult, whose name does not follow the action's.
int MediaController::SetNextAVTransportURI(const std::shared_ptr<DeviceData>& device, const std::string& uri,
                                           const std::string& metadata, void* userData) {
    return Send(device, kAVTransport, "SetNextAVTransportURI", {{"NextURI", uri}, {"NextURIMetaData", metadata}},
                userData);
}

// The speed is sent as text; AVTransport uses "1" for normal playback.
int MediaController::Play(const std::shared_ptr<DeviceData>& device, const std::string& speed, void* userData) {
    return Send(device, kAVTransport, "Play", {{"Speed", speed}}, userData);
}

int MediaController::Pause(const std::shared_ptr<DeviceData>& device, void* userData) {
    return Send(device, kAVTransport, "Pause", {}, userData);
}

int MediaController::Stop(const std::shared_ptr<DeviceData>& device, void* userData) {
    return Send(device, kAVTransport, "Stop", {}, userData);
}

// The unit decides how the target is read: with REL_TIME, for example, a target of "0:01:30" means
// ninety seconds into the track.
int MediaController::Seek(const std::shared_ptr<DeviceData>& device, const std::string& unit, const std::string& target,
                          void* userData) {
    return Send(device, kAVTransport, "Seek", {{"Unit", unit}, {"Target", target}}, userData);
}

int MediaController::SetMute(const std::shared_ptr<DeviceData>& device, const std::string& channel, bool mute,
                             void* userData) {
    // UPnP booleans travel as text, so mute true is sent as DesiredMute "1" and false as "0".
    return Send(device, kRenderingControl, "SetMute", {{"Channel", channel}, {"DesiredMute", mute ? "1" : "0"}},
                userData);
}

int MediaController::GetCurrentTransportActions(const std::shared_ptr<DeviceData>& device, void* userData) {
    return Send(device, kAVTransport, "GetCurrentTransportActions", {}, userData);
}

}  // namespace tsm::upnp
