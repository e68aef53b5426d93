#pragma once
// What a remote-player thread needs of the network side: the renderers and
// media servers the media controller knows, one object of a server with the
// resource chosen for a renderer, the renderer actions (answered through the
// sink given), the renderers' evented state, and this machine's addresses.
// The program's link goes through the media controller; tests script one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CActionResultSink;

namespace tsm::upnp {
class DeviceData;
}

class CRemotePlayerLink {
public:
    using Device = std::shared_ptr<tsm::upnp::DeviceData>;

    // The resource of a browsed object that the renderer is to play.
    struct Item {
        std::string uri;
        uint32_t durationSeconds = 0xFFFFFFFFu;  // all bits set: the resource gives none
        std::string didl;                        // a whole DIDL-Lite document
    };
    enum class Browse { Found, NoObject, NoResource };

    virtual ~CRemotePlayerLink() = default;

    // False without a media controller (before the UPnP start-up, after its stop).
    virtual bool IsAvailable() const = 0;
    virtual void GetRenderers(std::vector<Device>& renderers) const = 0;
    virtual void GetMediaServers(std::vector<Device>& servers) const = 0;
    virtual Browse BrowseItem(const Device& server, const Device& renderer, const std::string& objectId,
                              Item& item) = 0;
    // Each returns 0 when the request was sent; the answer reaches the sink.
    virtual int PushFileToDevice(const Device& renderer, const std::string& uri, const std::string& didl,
                                 CActionResultSink* sink) = 0;
    virtual int Play(const Device& renderer, CActionResultSink* sink) = 0;
    virtual int Pause(const Device& renderer, CActionResultSink* sink) = 0;
    virtual int Stop(const Device& renderer, CActionResultSink* sink) = 0;
    virtual int Mute(const Device& renderer, CActionResultSink* sink) = 0;
    virtual int Unmute(const Device& renderer, CActionResultSink* sink) = 0;
    // The sink is going away: an answer still to come for it is dropped.
    virtual void ForgetSink(CActionResultSink* sink) { (void)sink; }
    // The last evented values; nothing goes over the network. Non-zero: unknown.
    virtual int GetTransportState(const std::string& uuid, std::string& state) const = 0;
    // -1 when the renderer has no Mute variable.
    virtual int GetMuteState(const std::string& uuid, unsigned& value) const = 0;
    // This machine's IPv4 addresses without 0.0.0.0 and 127.0.0.1; false when they cannot be read.
    virtual bool GetLocalAddresses(std::vector<std::string>& addresses) const = 0;
};
