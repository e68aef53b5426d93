/*
 * Gives the remote players an implementation of their link that holds no controller of its own,
 * just a function that finds the current one. Each request calls that function and tests its
 * result for null, so a controller that has gone turns into an error code or an unchanged list.
 */
#pragma once
// The remote players' link in the program: the application's media controller,
// looked up on every call since it comes and goes with the UPnP start-up and stop.

#include <functional>

#include "desktop/Remote/RemotePlayerLink.h"

class CTSMMediaController;

class CControllerPlayerLink : public CRemotePlayerLink {
public:
    using ControllerSource = std::function<CTSMMediaController*()>;
    // The function must not be empty: calling an empty std::function throws, and no method here
    // tests for it.
    explicit CControllerPlayerLink(ControllerSource controller) : m_Controller(std::move(controller)) {}

    // Tells only about this moment. The controller may be gone at the next call, which is why the
    // other methods test for it again.
    bool IsAvailable() const override { return m_Controller() != nullptr; }
    void GetRenderers(std::vector<Device>& renderers) const override;
    void GetMediaServers(std::vector<Device>& servers) const override;
    Browse BrowseItem(const Device& server, const Device& renderer, const std::string& objectId, Item& item) override;
    int PushFileToDevice(const Device& renderer, const std::string& uri, const std::string& didl,
                         CActionResultSink* sink) override;
    int Play(const Device& renderer, CActionResultSink* sink) override;
    int Pause(const Device& renderer, CActionResultSink* sink) override;
    int Stop(const Device& renderer, CActionResultSink* sink) override;
    int Mute(const Device& renderer, CActionResultSink* sink) override;
    int Unmute(const Device& renderer, CActionResultSink* sink) override;
    void ForgetSink(CActionResultSink* sink) override;
    int GetTransportState(const std::string& uuid, std::string& state) const override;
    int GetMuteState(const std::string& uuid, unsigned& value) const override;
    bool GetLocalAddresses(std::vector<std::string>& addresses) const override;

private:
    ControllerSource m_Controller;
};
