#pragma once
// Two small devices for the UPnP tests: a media server with a browse-like
// action and moderated evented variables, and a renderer whose AVTransport
// events its state inside LastChange.

#include <atomic>
#include <memory>
#include <string>

#include "platform/upnp/DeviceHost.h"

namespace tsm::test {

extern const char kToyContentDirectoryScpd[];
extern const char kToyAvTransportScpd[];

class ToyMediaServer : public upnp::DeviceHost {
public:
    ToyMediaServer(const std::string& uuid, const std::string& address);
    ~ToyMediaServer() override { Stop(); }

    upnp::Service* ContentDirectory() const { return FindServiceByType("urn:schemas-upnp-org:service:ContentDirectory:1"); }
    std::atomic<int> actions{0};

protected:
    int SetupServices() override;
    int SetupIcons() override;
    int OnAction(upnp::Action& action, const http::HttpRequest& request,
                 const http::HttpRequestContext& context) override;
};

class ToyRenderer : public upnp::DeviceHost {
public:
    ToyRenderer(const std::string& uuid, const std::string& address);
    ~ToyRenderer() override { Stop(); }

    upnp::Service* AvTransport() const { return FindServiceByType("urn:schemas-upnp-org:service:AVTransport:1"); }
    // Sets TransportState and CurrentTransportActions through LastChange.
    void SetTransport(const std::string& state, const std::string& actions);
    std::atomic<int> plays{0};

protected:
    int SetupServices() override;
    int OnAction(upnp::Action& action, const http::HttpRequest& request,
                 const http::HttpRequestContext& context) override;
};

}  // namespace tsm::test
