/*
 * Keeps the list of renderers found on the network, sends them playback actions and brings their
 * answers back to the waiting players. A new renderer is recorded in the database, then listed,
 * then announced to the device views. An action carries its sink as user data; the sink is entered
 * in a set beforehand, and the answer handlers look it up there, so an answer for a forgotten sink
 * is dropped. Browsing fetches one object and keeps the result here, from which a resource fitting
 * the renderer is chosen. Renderers, sinks and browsing each have their own lock.
 */
#include "desktop/Remote/TSMMediaController.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/Database/Config/DBConfig.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Remote/ActionResultSink.h"
#include "desktop/Remote/DeviceBaseUrl.h"
#include "mediaserver/DBMediaServerListener.h"
#include "mediaserver/ThreadDownloadImage.h"
#include "platform/http/HttpResult.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/LogText.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/ProtocolInfoMatch.h"
#include "platform/upnp/Service.h"

namespace {

constexpr const char* kTSMMediaControllerSource = "PltMicroMediaController";
// The form with the star is used to look for the service, the one with version 1 to create its
// actions.
constexpr const char* kRegistrar = "urn:microsoft.com:service:X_MS_MediaReceiverRegistrar:*";
constexpr const char* kRegistrarV1 = "urn:microsoft.com:service:X_MS_MediaReceiverRegistrar:1";
// Of "http-get:*:video/mp4:*" the first 16 characters are "http-get:*:video": the protocol, the
// network and the kind of media, without the exact format.
constexpr std::size_t kPrefixLength = 16;

// Separate bits, since they are combined in a device's ActionsMask.
constexpr int kActionPlay = 1;
constexpr int kActionPause = 2;
constexpr int kActionStop = 4;

#define CONTROLLER_LOG(level, function, ...) DESKTOP_LOG(level, kTSMMediaControllerSource, function, __VA_ARGS__)

std::string HostOfBaseUrl(const tsm::upnp::DeviceData& device) { return DeviceBaseUrl(device).GetHost(); }

// A text shorter than the prefix is compared whole, so it equals only a text that is just as
// short.
bool PrefixEquals(const std::string& a, const std::string& b) {
    return tsm::str::EqualsNoCase(a.substr(0, kPrefixLength), b.substr(0, kPrefixLength));
}

}  // namespace

CTSMMediaController::CTSMMediaController(std::shared_ptr<tsm::upnp::ControlPoint> controlPoint, CDevices* devices,
                                         DevicesChanged iconWindow, tsm::upnp::TaskManager* taskManager)
    : MediaBrowser(controlPoint),
      MediaController(controlPoint),
      m_Devices(devices),
      m_IconWindow(std::move(iconWindow)),
      m_TaskManager(taskManager) {
    // Keeps the plain pointer, so the devices object must live as long as this lookup may be
    // called.
    m_MacLookup = [devices](const std::string& local, const std::string& ip) {
        return devices ? devices->GetMAC(local, ip) : std::string();
    };
}

CTSMMediaController::~CTSMMediaController() = default;

// Hands out shared pointers, so the caller can go on using a renderer after the lock is released,
// even if it is removed from the list meanwhile.
void CTSMMediaController::GetRenderers(std::vector<Device>& renderers) const {
    std::lock_guard<std::mutex> lock(m_RenderersLock);
    for (const auto& [uuid, device] : m_Renderers) renderers.push_back(device);
}

bool CTSMMediaController::OnMSAdded(Device server) {
    if (!server->FindServiceByType(kRegistrar)) return true;
    // Servers that ask for it are told we are a registered receiver; nothing waits for the answers.
    tsm::upnp::ControlPoint& controlPoint = GetBrowserControlPoint();
    for (const char* name : {"IsAuthorized", "IsValidated"}) {
        // No user data goes along, so no sink is woken by the answer. An action that cannot be
        // created is passed over.
        if (auto action = controlPoint.CreateAction(server, kRegistrarV1, name)) controlPoint.InvokeAction(action);
    }
    return true;
}

// A renderer without an AVTransport service cannot be told to play, so it is taken out of the list
// if an earlier announcement had put it there. The result is true in either case.
bool CTSMMediaController::OnMRAdded(Device renderer) {
    const std::string uuid = renderer->GetUUID();
    CONTROLLER_LOG(INFO, "CTSMMediaController::OnMRAdded", "Checking: %s", EscapeLogText(uuid).c_str());
    if (!renderer->FindServiceByType(kAVTransport)) {
        CONTROLLER_LOG(INFO, "CTSMMediaController::OnMRAdded", "Removed: %s", EscapeLogText(uuid).c_str());
        std::lock_guard<std::mutex> lock(m_RenderersLock);
        m_Renderers.erase(uuid);
        return true;
    }
    CONTROLLER_LOG(INFO, "CTSMMediaController::OnMRAdded", "Added: %s", EscapeLogText(uuid).c_str());
    // Done before the lock is taken, so that database work and the address lookup do not hold up
    // threads that need the list.
    RecordNewRenderer(renderer);
    {
        // The lock ends with this block: the callback below may read the renderers, which would
        // block for good on a mutex this thread still held.
        std::lock_guard<std::mutex> lock(m_RenderersLock);
        m_Renderers[uuid] = renderer;
    }
    // The device views may have filled themselves from the row recorded above
    // before the renderer was in the list: they fill again now that it is.
    if (m_IconWindow) m_IconWindow();
    return true;
}

// Adds a database row for a renderer that has none. It is looked up by UUID first, then with its
// address, MAC and definition as well; only when both lookups find nothing is a row added and an
// icon fetched.
void CTSMMediaController::RecordNewRenderer(const Device& renderer) {
    // Without a configuration connection the renderer still goes into the map.
    CDBConfig* config = CDBConfig::GetDB(false, false);
    if (!config || !config->GetConnection()) return;
    const std::string uuid = renderer->GetUUID();
    std::unique_ptr<CDBDevice> row;
    // A known UUID ends it here: the stored row is not changed, and no MAC lookup or icon download
    // takes place.
    if (config->GetDeviceByUUID(uuid, row) && row) return;
    const std::string ip = HostOfBaseUrl(*renderer);
    const std::string mac = m_MacLookup ? m_MacLookup(renderer->GetLocalIP(), ip) : std::string();
    const std::string& model = renderer->GetModelName();
    const std::string& name = renderer->GetFriendlyName();
    std::string definition;
    // A definition is looked up when the renderer gives a model or a friendly name; with neither,
    // it stays empty.
    if (m_Devices && (!model.empty() || !name.empty())) definition = m_Devices->GetDeviceModelName(model, name);
    std::unique_ptr<CDBDevice> found;
    if (config->GetDeviceDB(ip, mac, uuid, found, definition)) return;

    // Access allowed and rating 0 stand unless the stored settings replace them.
    bool allow = true;
    int level = 0;
    config->GetAccessSettings(allow, level);
    CDBDevice device;
    device.IPAddress = ip;
    device.MACAddress = mac;
    device.DeviceUUID = uuid;
    device.DeviceManufacturer = renderer->GetManufacturer();
    device.DeviceModel = model;
    device.DeviceFriendlyName = name;
    device.DeviceAccess = allow;
    device.DeviceRating = level;
    // Without a definition the field keeps the value a new CDBDevice starts with.
    if (!definition.empty()) device.DeviceDefinition = definition;
    const long long id = config->AddDevice(device);
    // The icon download is given the id of the new row, so it makes no sense when the row could
    // not be added.
    if (id <= 0 || !m_TaskManager) return;
    // Only from the device's own host over http (the listener's rule).
    const std::string url = CDBMediaServerListener::GetSafeIconUrl(*renderer);
    if (url.empty()) return;
    auto download = std::make_shared<CThreadDownloadImage>(true, url, CThreadDownloadImage::kDeviceIcon, id,
                                                           m_IconWindow, *m_TaskManager);
    if (!download->Start()) {
        CONTROLLER_LOG(SEVERE, "CTSMMediaController::OnMRAdded", "Failed to start downloading thread for url: %s",
                       EscapeLogText(url).c_str());
    }
}

// The views are told only when a renderer really left the list; a device that was never listed, or
// is already gone, causes no refresh. They are told after the lock is released, as in OnMRAdded.
void CTSMMediaController::OnMRRemoved(Device renderer) {
    CONTROLLER_LOG(INFO, "CTSMMediaController::OnMRRemoved", "Removing: %s",
                   EscapeLogText(renderer->GetUUID()).c_str());
    {
        std::lock_guard<std::mutex> lock(m_RenderersLock);
        if (m_Renderers.erase(renderer->GetUUID()) == 0) return;
    }
    if (m_IconWindow) m_IconWindow();
}

// Tells the state hook once per event, however many of the variables matter to it. The rest only
// writes AVTransport values to the log.
void CTSMMediaController::OnMRStateVariablesChanged(tsm::upnp::Service* service,
                                                    const std::vector<tsm::upnp::StateVariable>& variables) {
    if (!service) return;
    // The service holds the new values already: whoever is told reads them.
    if (m_RendererStateChanged && std::any_of(variables.begin(), variables.end(), [](const auto& variable) {
            return variable.name == "TransportState" || variable.name == "Mute";
        }))
        m_RendererStateChanged();
    // This test must stay below the hook: Mute belongs to the rendering control service, and its
    // changes would otherwise never be reported.
    if (!tsm::str::EqualsNoCase(service->GetServiceID(), "urn:upnp-org:serviceId:AVTransport")) return;
    const std::string uuid = service->GetDevice() ? service->GetDevice()->GetUUID() : std::string();
    for (const auto& variable : variables) {
        CONTROLLER_LOG(INFO, "CTSMMediaController::OnMRStateVariablesChanged", "Processing statevar: %s: %s (%s)",
                       EscapeLogText(variable.name).c_str(), EscapeLogText(variable.value).c_str(),
                       EscapeLogText(uuid).c_str());
    }
}

// 0 means that the request was sent, not that the renderer accepted the address; that result
// reaches the sink through OnSetAVTransportURIResult. On -1 the sink stays in the set until
// ForgetSink.
int CTSMMediaController::PushFileToDevice(const Device& renderer, const std::string& uri, const std::string& metadata,
                                          CActionResultSink* player) {
    if (SetAVTransportURI(renderer, uri, metadata, Track(player)) != tsm::kResultSuccess) {
        CONTROLLER_LOG(SEVERE, "CTSMMediaController::PushFileToDevice", "Failed to set AV transport: %s",
                       EscapeLogText(uri).c_str());
        return -1;
    }
    return 0;
}

// Sent without a sink, so only the log tells of a failure to send and nobody is woken by the
// answer.
int CTSMMediaController::PushNextFileToDevice(const Device& renderer, const std::string& uri,
                                              const std::string& metadata) {
    if (SetNextAVTransportURI(renderer, uri, metadata, nullptr) != tsm::kResultSuccess) {
        CONTROLLER_LOG(SEVERE, "CTSMMediaController::PushNextFileToDevice", "Failed to set next AV transport: %s",
                       EscapeLogText(uri).c_str());
        return -1;
    }
    return 0;
}

int CTSMMediaController::Play(const Device& renderer, CActionResultSink* player) {
    // The "1" is the play speed, meaning normal speed.
    return MediaController::Play(renderer, "1", Track(player));
}

int CTSMMediaController::Pause(const Device& renderer, CActionResultSink* player) {
    return MediaController::Pause(renderer, Track(player));
}

int CTSMMediaController::Stop(const Device& renderer, CActionResultSink* player) {
    return MediaController::Stop(renderer, Track(player));
}

int CTSMMediaController::Mute(const Device& renderer, CActionResultSink* player) {
    // Master is the channel that stands for the whole output rather than a single speaker.
    return SetMute(renderer, "Master", true, Track(player));
}

int CTSMMediaController::Unmute(const Device& renderer, CActionResultSink* player) {
    return SetMute(renderer, "Master", false, Track(player));
}

// Takes a word, a space and a target. "seek 0:01:30" has a colon in its target and becomes a
// position in time; "seek 4096" has none and becomes a byte position. A command without a space is
// refused with -1 and nothing is sent.
int CTSMMediaController::Seek(const Device& renderer, const std::string& command, CActionResultSink* player) {
    const std::size_t space = command.find(' ');
    if (space == std::string::npos) return -1;
    const std::string target = command.substr(space + 1);
    const char* unit = target.find(':') != std::string::npos ? "REL_TIME" : "X_DLNA_REL_BYTE";
    return MediaController::Seek(renderer, unit, target, Track(player));
}

// Runs while the action's arguments are put together, so the sink is in the set before the request
// leaves; an answer that came at once on another thread would otherwise be dropped. A null sink is
// not entered.
void* CTSMMediaController::Track(CActionResultSink* player) {
    if (player) {
        std::lock_guard<std::mutex> lock(m_SinksLock);
        m_Sinks.insert(player);
    }
    return player;
}

// To be called before the sink is destroyed. It takes the lock that Deliver holds, so it waits for
// an answer being handed over, and after it returns the sink is not called again unless it is used
// for a new action.
void CTSMMediaController::ForgetSink(CActionResultSink* player) {
    std::lock_guard<std::mutex> lock(m_SinksLock);
    m_Sinks.erase(player);
}

// The user data is only compared as a pointer until it is found in the set, so the address of a
// sink that is gone does no harm. The sink stays in the set afterwards, since one player sends
// many actions. As the lock is held during the call, a sink must not call ForgetSink or send an
// action with a sink from within it.
void CTSMMediaController::Deliver(void* userData, const std::function<void(CActionResultSink&)>& hand) {
    // The lock keeps the player from going while its answer is handed over.
    std::lock_guard<std::mutex> lock(m_SinksLock);
    const auto found = m_Sinks.find(static_cast<CActionResultSink*>(userData));
    if (found != m_Sinks.end()) hand(**found);
}

void CTSMMediaController::StoreAndSignal(void* userData, int result) {
    Deliver(userData, [result](CActionResultSink& sink) {
        // The result must be in place before the signal, because the woken thread reads it.
        sink.SetResult(result);
        sink.SignalResult();
    });
}

// Returns a pointer into m_LastBrowseResult, or null after a failure. The lock is released on
// return and the next browse replaces the result, so callers must keep other browses away until
// they have copied what they need, as CControllerPlayerLink does with its own lock.
tsm::upnp::MediaObject* CTSMMediaController::DoBrowse(const Device& server, const std::string& objectId) {
    // One shared result: a second caller waits until the first has browsed.
    std::lock_guard<std::mutex> lock(m_BrowseLock);
    if (BrowseSync(server, objectId, true, m_LastBrowseResult) != tsm::kResultSuccess) {
        CONTROLLER_LOG(SEVERE, "CTSMMediaController::DoBrowse", "Browsing failed: %s", EscapeLogText(objectId).c_str());
        return nullptr;
    }
    tsm::upnp::DidlReadObject* object = nullptr;
    // Takes only an object with exactly the requested id, whatever else the server put into its
    // answer.
    for (const auto& each : m_LastBrowseResult) {
        if (each->objectId == objectId) {
            object = each.get();
            break;
        }
    }
    if (!object) {
        CONTROLLER_LOG(SEVERE, "CTSMMediaController::DoBrowse", "Couldn't find the track: %s",
                       EscapeLogText(objectId).c_str());
        return nullptr;
    }
    // Titles and the other texts come from the network, so they are escaped before they reach the
    // log.
    auto info = [](const char* format, const std::string& value) {
        CONTROLLER_LOG(INFO, "CTSMMediaController::DoBrowse", format, EscapeLogText(value).c_str());
    };
    info("Title: %s", object->title);
    info("OjbectID: %s", object->objectId);
    info("Class: %s", object->objectClass.type);
    info("Creator: %s", object->creator);
    info("Date: %s", object->date);
    for (const auto& art : object->albumArts) {
        info("Art Uri: %s", art.uri);
        info("Art Uri DLNA Profile: %s", art.dlnaProfile);
    }
    for (std::size_t i = 0; i < object->resources.size(); ++i) {
        const auto& res = object->resources[i];
        const int n = static_cast<int>(i);
        const char* function = "CTSMMediaController::DoBrowse";
        CONTROLLER_LOG(INFO, function, "\tResource[%d].uri: %s", n, EscapeLogText(res.uri).c_str());
        CONTROLLER_LOG(INFO, function, "\tResource[%d].profile: %s", n,
                       EscapeLogText(res.protocolInfo.ToString()).c_str());
        // A resource without a duration has all bits set and is logged as -1.
        CONTROLLER_LOG(INFO, function, "\tResource[%d].duration: %d", n, static_cast<int>(res.duration));
        CONTROLLER_LOG(INFO, function, "\tResource[%d].size: %lld", n, res.size);
        CONTROLLER_LOG(INFO, function, "\tResource[%d].protection: %s", n, EscapeLogText(res.protection).c_str());
        CONTROLLER_LOG(INFO, function, "\tResource[%d].bitrate: %d", n, res.bitrate);
        CONTROLLER_LOG(INFO, function, "\tResource[%d].bitspersample: %d", n, res.bitsPerSample);
        CONTROLLER_LOG(INFO, function, "\tResource[%d].samplefrequency: %d", n, res.sampleFrequency);
        CONTROLLER_LOG(INFO, function, "\tResource[%d].nraudiochannels: %d", n, res.nrAudioChannels);
        CONTROLLER_LOG(INFO, function, "\tResource[%d].resolution: %s", n, EscapeLogText(res.resolution).c_str());
        CONTROLLER_LOG(INFO, function, "\tResource[%d].colordepth: %d", n, res.colorDepth);
        CONTROLLER_LOG(INFO, function, "\tResource[%d].codecvideo: %s", n, EscapeLogText(res.videoCodec).c_str());
        CONTROLLER_LOG(INFO, function, "\tResource[%d].codecaudio: %s", n, EscapeLogText(res.audioCodec).c_str());
        CONTROLLER_LOG(INFO, function, "\tResource[%d].converted: %d", n, res.transformed ? 1 : 0);
    }
    info("Didl: %s", object->didl);
    return object;
}

// Chooses the first resource that one of the renderer's accepted formats matches, and falls back
// to the first of all. False comes only for an object without resources.
bool CTSMMediaController::OpenFileOnDevice(const Device& renderer, const tsm::upnp::MediaObject& object, int& index) {
    const char* function = "CTSMMediaController::OpenFileOnDevice";
    if (object.resources.empty()) {
        CONTROLLER_LOG(SEVERE, function, "No resources in track!");
        return false;
    }
    std::vector<std::string> sinks;
    int result = GetProtocolInfoSink(renderer->GetUUID(), sinks);
    if (result != tsm::kResultSuccess) {
        CONTROLLER_LOG(SEVERE, function, "NPT_CHECK failed, result=%d (%s) [%s]", result, tsm::ResultName(result),
                       "(GetProtocolInfoSink(device->GetUUID(), sinks))");
        // The index is left as the caller set it; BrowseItem passes 0 and so gets the first
        // resource.
        return true;
    }
    std::vector<std::pair<std::string, tsm::upnp::ProtocolInfo>> valid;
    for (const std::string& sink : sinks) {
        tsm::upnp::ProtocolInfo parsed;
        // Entries that cannot be parsed are skipped. The original text is kept beside the parsed
        // form because the prefix test below works on text.
        if (tsm::upnp::ParseProtocolInfo(sink, parsed)) valid.emplace_back(sink, parsed);
    }
    if (valid.empty()) {
        CONTROLLER_LOG(INFO, function, "Valid sinks not found, using first resource");
        index = 0;
        return true;
    }
    CONTROLLER_LOG(INFO, function, "Valid sinks found");
    // Taken from the first resource alone, so it settles which kind of media is wanted. If that is
    // "http-get:*:video/mp4:*", a renderer entry "http-get:*:image/jpeg:*" is passed over, and a
    // picture listed further down cannot be chosen through it.
    const std::string prefix = object.resources[0].protocolInfo.ToString().substr(0, kPrefixLength);
    // Resources form the outer loop, so the server's order decides: an earlier resource wins even
    // if the renderer names its format last.
    for (std::size_t t = 0; t < object.resources.size(); ++t) {
        for (const auto& [text, sink] : valid) {
            CONTROLLER_LOG(INFO, function, "Sink %d: %s", static_cast<int>(t), EscapeLogText(text).c_str());
            if (PrefixEquals(text, prefix) && tsm::upnp::ProtocolInfoMatches(sink, object.resources[t].protocolInfo)) {
                CONTROLLER_LOG(INFO, function, "Matched protocol at position %d", static_cast<int>(t));
                index = static_cast<int>(t);
                return true;
            }
        }
    }
    CONTROLLER_LOG(INFO, function, "No match found, using first resource");
    index = 0;
    return true;
}

// Reads the value the service already holds. The caller's value is set only on success; an unknown
// renderer or service, a missing variable and an unreadable number each return non-zero.
int CTSMMediaController::GetMuteState(const std::string& uuid, unsigned& value) const {
    const char* function = "CTSMMediaController::GetMuteState";
    Device renderer;
    if (!FindRenderer(uuid, renderer)) {
        CONTROLLER_LOG(WARNING, function, "NPT_CHECK failed, result=%d (%s) [%s]", tsm::kResultNoSuchItem,
                       tsm::ResultName(tsm::kResultNoSuchItem), "(FindRenderer(device_uuid, renderer))");
        return tsm::kResultNoSuchItem;
    }
    tsm::upnp::Service* service = renderer->FindServiceByType(kRenderingControl);
    if (!service) {
        CONTROLLER_LOG(SEVERE, function, "NPT_CHECK failed, result=%d (%s) [%s]", tsm::kResultNoSuchItem,
                       tsm::ResultName(tsm::kResultNoSuchItem),
                       "(device->FindServiceByType(\"urn:schemas-upnp-org:service:RenderingControl:*\", serviceRC))");
        return tsm::kResultNoSuchItem;
    }
    std::string text;
    if (!service->GetStateVariableValue("Mute", text)) return -1;
    tsm::str::Trim(text);
    char* end = nullptr;
    errno = 0;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 10);
    // strtoul alone is too lenient: it accepts "-1" and wraps it round to a huge number, stops
    // quietly at the x in "1x", and yields 0 for an empty text. The upper limit matters where
    // unsigned long has 64 bits and the value would be cut on conversion.
    if (text.empty() || text[0] == '-' || errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFul)
        return tsm::kResultInvalidParameters;
    value = static_cast<unsigned>(parsed);
    return tsm::kResultSuccess;
}

// Adds the actions a renderer offers to its database row. Bits are only set, never cleared, so an
// action offered once stays in the mask even if a later answer lacks it.
void CTSMMediaController::OnGetCurrentTransportActionsResult(int result, Device renderer,
                                                             const std::vector<std::string>& actions, void* userData) {
    if (result == tsm::kResultSuccess) {
        CDBConfig* config = CDBConfig::GetDB(false, false);
        std::unique_ptr<CDBDevice> row;
        if (config && config->GetConnection() && config->GetDeviceByUUID(renderer->GetUUID(), row) && row) {
            for (const std::string& action : actions) {
                if (action.empty()) continue;
                CONTROLLER_LOG(INFO, "CTSMMediaController::OnGetCurrentTransportActionsResult", "%s: %s",
                               EscapeLogText(renderer->GetUUID()).c_str(), EscapeLogText(action).c_str());
                // Play brings the stop bit with it: Play alone gives 1 + 4 = 5, and Pause beside
                // it makes 7. Names other than these three are logged and change nothing.
                if (tsm::str::EqualsNoCase(action, "PLAY"))
                    row->ActionsMask |= kActionPlay | kActionStop;
                else if (tsm::str::EqualsNoCase(action, "PAUSE"))
                    row->ActionsMask |= kActionPause;
                else if (tsm::str::EqualsNoCase(action, "STOP"))
                    row->ActionsMask |= kActionStop;
            }
            config->UpdateDevice(*row);
        }
    }
    // Comes after the update, so a woken thread finds the row already stored. It runs after a
    // failure too, or the sender would go on waiting.
    StoreAndSignal(userData, result);
}

void CTSMMediaController::OnSetAVTransportURIResult(int result, Device, void* userData) {
    if (result == tsm::kResultSuccess)
        CONTROLLER_LOG(INFO, "CTSMMediaController::OnSetAVTransportURIResult", "Successfully set the URI");
    else
        CONTROLLER_LOG(SEVERE, "CTSMMediaController::OnSetAVTransportURIResult", "Failed to set the URI");
    StoreAndSignal(userData, result);
}

void CTSMMediaController::OnNextResult(int result, Device, void* userData) { StoreAndSignal(userData, result); }

void CTSMMediaController::OnPlayResult(int result, Device renderer, void* userData) {
    if (result == tsm::kResultSuccess) {
        std::string state;
        // The state is read for the log line only; if that fails, the sink still receives the
        // result of the Play action.
        if (GetTransportState(renderer->GetUUID(), state) != tsm::kResultSuccess)
            CONTROLLER_LOG(SEVERE, "CTSMMediaController::OnPlayResult", "Failed to retrieve state!");
        CONTROLLER_LOG(INFO, "CTSMMediaController::OnPlayResult", "Successfully started playback: %s: %s",
                       EscapeLogText(renderer->GetUUID()).c_str(), EscapeLogText(state).c_str());
    } else {
        CONTROLLER_LOG(SEVERE, "CTSMMediaController::OnPlayResult", "Failed to start the playback");
    }
    StoreAndSignal(userData, result);
}

void CTSMMediaController::OnPauseResult(int result, Device, void* userData) { StoreAndSignal(userData, result); }

// The current file is cleared whatever the result, and before the signal, so that the woken thread
// no longer sees it as playing. All three calls happen under one hold of the lock, so the sink
// cannot be forgotten between them.
void CTSMMediaController::OnStopResult(int result, Device renderer, void* userData) {
    CONTROLLER_LOG(INFO, "CTSMMediaController::OnStopResult", "Stop result: %s, %d",
                   EscapeLogText(renderer->GetUUID()).c_str(), result);
    Deliver(userData, [result](CActionResultSink& sink) {
        sink.ClearCurrentFile();
        sink.SetResult(result);
        sink.SignalResult();
    });
}

// Serves both Mute and Unmute, which send the same action with a different value.
void CTSMMediaController::OnSetMuteResult(int result, Device, void* userData) { StoreAndSignal(userData, result); }
