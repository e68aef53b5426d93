/*
 * Forwards a remote player's requests to the media controller that exists at that moment, and
 * reports failure or does nothing when there is none. Browsing does more than forward: it fetches
 * one object from a server, lets the controller choose a resource for the renderer, and copies the
 * address, the duration and a DIDL document into the caller's item. It holds a process-wide lock
 * from the request to the last copy, because the controller hands out a pointer into its own
 * result. The local addresses come from the network interfaces and need no controller.
 */
#include "desktop/Remote/ControllerPlayerLink.h"

#include <mutex>

#include "desktop/Remote/TSMMediaController.h"
#include "platform/upnp/DidlObject.h"
#include "platform/upnp/DidlWriter.h"
#include "platform/upnp/NetworkInterfaces.h"

namespace {
// Non-zero, so a caller that takes 0 for "sent" or "known" reads a missing controller as a
// failure.
constexpr int kNoController = -1;

// The controller's browse result lives until its next browse: the players
// browse one at a time so that each copies its object before another replaces it.
std::mutex& BrowseTurn() {
    static std::mutex turn;
    return turn;
}
}  // namespace

// Appends to the list, whereas GetMediaServers replaces it; without a controller both leave it as
// it was.
void CControllerPlayerLink::GetRenderers(std::vector<Device>& renderers) const {
    if (CTSMMediaController* controller = m_Controller()) controller->GetRenderers(renderers);
}

void CControllerPlayerLink::GetMediaServers(std::vector<Device>& servers) const {
    if (CTSMMediaController* controller = m_Controller()) servers = controller->GetMediaServers();
}

// The item is written only on the way to Found; after NoObject or NoResource it still holds what
// the caller put in.
CRemotePlayerLink::Browse CControllerPlayerLink::BrowseItem(const Device& server, const Device& renderer,
                                                            const std::string& objectId, Item& item) {
    CTSMMediaController* controller = m_Controller();
    if (!controller) return Browse::NoObject;
    std::lock_guard<std::mutex> turn(BrowseTurn());
    tsm::upnp::MediaObject* object = controller->DoBrowse(server, objectId);
    if (!object) return Browse::NoObject;
    // Must start at 0: OpenFileOnDevice returns true without setting the index when it cannot read
    // what the renderer accepts, and the first resource is then used.
    int index = 0;
    if (!controller->OpenFileOnDevice(renderer, *object, index) || index < 0 ||
        index >= static_cast<int>(object->resources.size()))
        return Browse::NoResource;
    const auto& resource = object->resources[static_cast<size_t>(index)];
    // These are copies on purpose: the object belongs to the controller's last browse result, and
    // the next player may replace that as soon as the turn is released.
    item.uri = resource.uri;
    item.durationSeconds = resource.duration;
    item.didl = tsm::upnp::didl::Header();
    object->ToDidl(~0ULL, item.didl);
    item.didl += tsm::upnp::didl::kFooter;
    return Browse::Found;
}

int CControllerPlayerLink::PushFileToDevice(const Device& renderer, const std::string& uri, const std::string& didl,
                                            CActionResultSink* sink) {
    CTSMMediaController* controller = m_Controller();
    return controller ? controller->PushFileToDevice(renderer, uri, didl, sink) : kNoController;
}

int CControllerPlayerLink::Play(const Device& renderer, CActionResultSink* sink) {
    CTSMMediaController* controller = m_Controller();
    return controller ? controller->Play(renderer, sink) : kNoController;
}

int CControllerPlayerLink::Pause(const Device& renderer, CActionResultSink* sink) {
    CTSMMediaController* controller = m_Controller();
    return controller ? controller->Pause(renderer, sink) : kNoController;
}

int CControllerPlayerLink::Stop(const Device& renderer, CActionResultSink* sink) {
    CTSMMediaController* controller = m_Controller();
    return controller ? controller->Stop(renderer, sink) : kNoController;
}

int CControllerPlayerLink::Mute(const Device& renderer, CActionResultSink* sink) {
    CTSMMediaController* controller = m_Controller();
    return controller ? controller->Mute(renderer, sink) : kNoController;
}

int CControllerPlayerLink::Unmute(const Device& renderer, CActionResultSink* sink) {
    CTSMMediaController* controller = m_Controller();
    return controller ? controller->Unmute(renderer, sink) : kNoController;
}

// The sinks are remembered by the controller itself, so without one there is nothing to forget.
void CControllerPlayerLink::ForgetSink(CActionResultSink* sink) {
    if (CTSMMediaController* controller = m_Controller()) controller->ForgetSink(sink);
}

int CControllerPlayerLink::GetTransportState(const std::string& uuid, std::string& state) const {
    CTSMMediaController* controller = m_Controller();
    return controller ? controller->GetTransportState(uuid, state) : kNoController;
}

int CControllerPlayerLink::GetMuteState(const std::string& uuid, unsigned& value) const {
    CTSMMediaController* controller = m_Controller();
    return controller ? controller->GetMuteState(uuid, value) : kNoController;
}

// Appends to the list and returns true even when no address was found.
bool CControllerPlayerLink::GetLocalAddresses(std::vector<std::string>& addresses) const {
    for (const auto& nic : tsm::upnp::ListNetworkInterfaces(false))
        for (const auto& entry : nic.addresses)
            if (entry.address != "0.0.0.0" && entry.address != "127.0.0.1") addresses.push_back(entry.address);
    return true;
}
