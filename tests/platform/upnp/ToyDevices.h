#pragma once
// Two small devices for the UPnP tests: a media server with a browse-like
// action and moderated evented variables, and a renderer whose AVTransport
// events its state inside LastChange.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/upnp/DeviceHost.h"

namespace tsm::test {

extern const char kToyContentDirectoryScpd[];
extern const char kToyAvTransportScpd[];

class ToyMediaServer : public upnp::DeviceHost {
public:
    ToyMediaServer(const std::string& uuid, const std::string& address);
    ~ToyMediaServer() override { Stop(); }

    upnp::Service* ContentDirectory() const {
        return FindServiceByType("urn:schemas-upnp-org:service:ContentDirectory:1");
    }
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

// A renderer as the media controller sees one: ConnectionManager with chosen
// sinks, RenderingControl (with or without a Mute variable) and, unless left
// out, an AVTransport that events TransportState through LastChange; Mute is
// evented through the RenderingControl's LastChange.
struct ToyAVRendererOptions {
    bool transport = true;
    bool mute = true;
    std::string sinks = "http-get:*:audio/mpeg:*";
    std::string friendlyName = "Toy AV Renderer";
    std::string modelName = "Toy AV";
    std::string icon;  // PNG bytes served as its only icon, when not empty
};

class ToyAVRenderer : public upnp::DeviceHost {
public:
    ToyAVRenderer(const std::string& uuid, const std::string& address, ToyAVRendererOptions options = {});
    ~ToyAVRenderer() override { Stop(); }

    // The last call of each action, "Name:arg=value,arg=value".
    std::string LastCall() const;
    // What GetCurrentTransportActions answers ("Play,Stop" unless set).
    void SetTransportActions(const std::string& actions);
    std::atomic<int> calls{0};

protected:
    int SetupServices() override;
    int SetupIcons() override;
    int OnAction(upnp::Action& action, const http::HttpRequest& request,
                 const http::HttpRequestContext& context) override;

private:
    void EventTransport(const std::string& state);
    ToyAVRendererOptions m_Options;
    mutable std::mutex m_Lock;
    std::string m_LastCall;
    std::string m_TransportActions = "Play,Stop";
};

// A media server whose Browse answers with a given DIDL-Lite text.
class ToyDidlServer : public ToyMediaServer {
public:
    ToyDidlServer(const std::string& uuid, const std::string& address, std::string didl)
        : ToyMediaServer(uuid, address), m_Didl(std::move(didl)) {}

protected:
    int OnAction(upnp::Action& action, const http::HttpRequest& request,
                 const http::HttpRequestContext& context) override;

private:
    std::string m_Didl;
};

// A media server with a media-receiver registrar that counts the questions it gets.
class ToyRegistrarServer : public ToyMediaServer {
public:
    using ToyMediaServer::ToyMediaServer;
    std::atomic<int> authorized{0}, validated{0};

protected:
    int SetupServices() override;
    int OnAction(upnp::Action& action, const http::HttpRequest& request,
                 const http::HttpRequestContext& context) override;
};

}  // namespace tsm::test
