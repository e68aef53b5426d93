#pragma once
// The renderer side of a control point: tells media renderers apart (a
// MediaRenderer with ConnectionManager and RenderingControl), subscribes to
// their AVTransport, RenderingControl and ConnectionManager events, keeps what
// they event (TransportState, Mute, SinkProtocolInfo...) and sends them the
// AVTransport and RenderingControl actions, InstanceID 0, with user data that
// comes back with the answer.
//
// A program derives from it and overrides the delegate operations; they run on
// the control point's threads. It registers itself on the control point and
// leaves it when destroyed.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/upnp/CtrlPointListener.h"

namespace tsm::upnp {

class ControlPoint;

class MediaController : public CtrlPointListener {
public:
    static constexpr const char* kAVTransport = "urn:schemas-upnp-org:service:AVTransport:*";
    static constexpr const char* kRenderingControl = "urn:schemas-upnp-org:service:RenderingControl:*";
    static constexpr const char* kConnectionManager = "urn:schemas-upnp-org:service:ConnectionManager:*";

    explicit MediaController(std::shared_ptr<ControlPoint> controlPoint);
    ~MediaController() override;
    MediaController(const MediaController&) = delete;
    MediaController& operator=(const MediaController&) = delete;

    // A device of the renderer type with the two services it must have.
    static bool IsMediaRenderer(const DeviceData& device);

    // Among the renderers found (whether or not the delegate kept them).
    bool FindRenderer(const std::string& uuid, std::shared_ptr<DeviceData>& device) const;
    // The evented TransportState; kResultNoSuchItem for an unknown renderer or no value yet.
    int GetTransportState(const std::string& uuid, std::string& state) const;
    // The renderer's sink protocol infos, from its events or its GetProtocolInfo answer.
    int GetProtocolInfoSink(const std::string& uuid, std::vector<std::string>& sinks) const;

    // Each returns the result of handing the action to the control point; the
    // answer comes to the matching result callback.
    int SetAVTransportURI(const std::shared_ptr<DeviceData>& device, const std::string& uri,
                          const std::string& metadata, void* userData);
    int SetNextAVTransportURI(const std::shared_ptr<DeviceData>& device, const std::string& uri,
                              const std::string& metadata, void* userData);
    int Play(const std::shared_ptr<DeviceData>& device, const std::string& speed, void* userData);
    int Pause(const std::shared_ptr<DeviceData>& device, void* userData);
    int Stop(const std::shared_ptr<DeviceData>& device, void* userData);
    int Seek(const std::shared_ptr<DeviceData>& device, const std::string& unit, const std::string& target,
             void* userData);
    int SetMute(const std::shared_ptr<DeviceData>& device, const std::string& channel, bool mute, void* userData);
    int GetCurrentTransportActions(const std::shared_ptr<DeviceData>& device, void* userData);

    int OnDeviceAdded(std::shared_ptr<DeviceData> device) override;
    int OnDeviceRemoved(std::shared_ptr<DeviceData> device) override;
    int OnActionResponse(int result, std::shared_ptr<Action> action, void* userData) override;
    int OnEventNotify(Service* service, const std::vector<StateVariable>& variables) override;

protected:
    // True keeps the renderer subscribed.
    virtual bool OnMRAdded(std::shared_ptr<DeviceData>) { return true; }
    virtual void OnMRRemoved(std::shared_ptr<DeviceData>) {}
    virtual void OnMRStateVariablesChanged(Service*, const std::vector<StateVariable>&) {}
    virtual void OnGetCurrentTransportActionsResult(int, std::shared_ptr<DeviceData>, const std::vector<std::string>&,
                                                    void*) {}
    virtual void OnSetAVTransportURIResult(int, std::shared_ptr<DeviceData>, void*) {}
    virtual void OnNextResult(int, std::shared_ptr<DeviceData>, void*) {}
    virtual void OnPlayResult(int, std::shared_ptr<DeviceData>, void*) {}
    virtual void OnPauseResult(int, std::shared_ptr<DeviceData>, void*) {}
    virtual void OnStopResult(int, std::shared_ptr<DeviceData>, void*) {}
    virtual void OnSeekResult(int, std::shared_ptr<DeviceData>, void*) {}
    virtual void OnSetMuteResult(int, std::shared_ptr<DeviceData>, void*) {}

    ControlPoint& GetControlPoint() const { return *m_ControlPoint; }
    // The value of a variable of the renderer's service of that type.
    int GetStateVariable(const std::string& uuid, const std::string& serviceType, const std::string& name,
                         std::string& value) const;

private:
    int Send(const std::shared_ptr<DeviceData>& device, const char* serviceType, const char* actionName,
             const std::vector<std::pair<std::string, std::string>>& arguments, void* userData);
    std::shared_ptr<DeviceData> RendererOf(const Service* service) const;

    std::shared_ptr<ControlPoint> m_ControlPoint;
    mutable std::mutex m_Lock;
    std::vector<std::shared_ptr<DeviceData>> m_Renderers;
};

}  // namespace tsm::upnp
