#pragma once
// The desktop program's media browser and media controller in one object. It
// keeps the media servers (asking those with a media-receiver registrar whether
// we are authorised), keeps its own map of the renderers that can play (those
// with AVTransport), records a renderer it meets for the first time as a
// Devices row with its definition and icon, sends the renderer actions the
// remote players need, browses one object of a server, chooses the resource a
// renderer can take, and hands each answer to the sender given as user data.
//
// Qt-free: the icon window is a callback, the MAC lookup a replaceable function.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/upnp/MediaBrowser.h"
#include "platform/upnp/MediaController.h"

class CActionResultSink;
class CDevices;

namespace tsm::upnp {
class TaskManager;
}

class CTSMMediaController : public tsm::upnp::MediaBrowser, public tsm::upnp::MediaController {
public:
    using Device = std::shared_ptr<tsm::upnp::DeviceData>;
    // Posts the update-devices message to the devices view (icon stored).
    using DevicesChanged = std::function<void()>;
    using MacLookup = std::function<std::string(const std::string& localAddress, const std::string& ip)>;

    CTSMMediaController(std::shared_ptr<tsm::upnp::ControlPoint> controlPoint, CDevices* devices,
                        DevicesChanged iconWindow, tsm::upnp::TaskManager* taskManager);
    ~CTSMMediaController() override;

    void SetMacLookup(MacLookup lookup) { m_MacLookup = std::move(lookup); }
    // Called from the event thread when a renderer events its transport state or mute.
    // A renderer's thread follows its state only while it plays a queue: a single file
    // played, a queue's end or the renderer's own remote are told by these events alone.
    // Set before the control point runs.
    void SetRendererStateChanged(std::function<void()> changed) { m_RendererStateChanged = std::move(changed); }

    // The renderers that can play, in map order.
    void GetRenderers(std::vector<Device>& renderers) const;

    int PushFileToDevice(const Device& renderer, const std::string& uri, const std::string& metadata,
                         CActionResultSink* player);
    int PushNextFileToDevice(const Device& renderer, const std::string& uri, const std::string& metadata);
    int Play(const Device& renderer, CActionResultSink* player);
    int Pause(const Device& renderer, CActionResultSink* player);
    int Stop(const Device& renderer, CActionResultSink* player);
    int Mute(const Device& renderer, CActionResultSink* player);
    int Unmute(const Device& renderer, CActionResultSink* player);
    // "<anything> <target>": REL_TIME when the target holds ':', else X_DLNA_REL_BYTE; -1 for one word.
    int Seek(const Device& renderer, const std::string& command, CActionResultSink* player);
    // The player is going away: an answer still to come for its actions is dropped
    // (it would reach freed memory). Returns once no answer is being handed to it.
    void ForgetSink(CActionResultSink* player);

    // The object of that id on the server, or null. It belongs to the last
    // browse result: valid until the next DoBrowse, which waits for this one.
    tsm::upnp::MediaObject* DoBrowse(const Device& server, const std::string& objectId);
    // Chooses the resource the renderer takes; false only without resources.
    bool OpenFileOnDevice(const Device& renderer, const tsm::upnp::MediaObject& object, int& index);
    // -1 when the renderer never evented "Mute".
    int GetMuteState(const std::string& uuid, unsigned& value) const;

protected:
    bool OnMSAdded(Device server) override;
    bool OnMRAdded(Device renderer) override;
    void OnMRRemoved(Device renderer) override;
    void OnMRStateVariablesChanged(tsm::upnp::Service* service,
                                   const std::vector<tsm::upnp::StateVariable>& variables) override;
    void OnGetCurrentTransportActionsResult(int result, Device renderer, const std::vector<std::string>& actions,
                                            void* userData) override;
    void OnSetAVTransportURIResult(int result, Device renderer, void* userData) override;
    void OnNextResult(int result, Device renderer, void* userData) override;
    void OnPlayResult(int result, Device renderer, void* userData) override;
    void OnPauseResult(int result, Device renderer, void* userData) override;
    void OnStopResult(int result, Device renderer, void* userData) override;
    void OnSetMuteResult(int result, Device renderer, void* userData) override;

private:
    void RecordNewRenderer(const Device& renderer);
    // The sink, noted as waiting for an answer.
    void* Track(CActionResultSink* player);
    // Hands the answer to the sink of userData while it is still there.
    void Deliver(void* userData, const std::function<void(CActionResultSink&)>& hand);
    void StoreAndSignal(void* userData, int result);

    mutable std::mutex m_RenderersLock;
    std::map<std::string, Device> m_Renderers;
    std::mutex m_BrowseLock;
    std::mutex m_SinksLock;
    std::set<CActionResultSink*> m_Sinks;  // players' sinks an answer may still reach
    std::vector<std::unique_ptr<tsm::upnp::DidlReadObject>> m_LastBrowseResult;
    CDevices* m_Devices;
    DevicesChanged m_IconWindow;
    tsm::upnp::TaskManager* m_TaskManager;
    MacLookup m_MacLookup;
    std::function<void()> m_RendererStateChanged;
};
