#pragma once
// The media server this system shows on the network: one per interface address,
// with a description written for each renderer, the ContentDirectory,
// ConnectionManager and media-receiver registrar services, four icons, and the
// manufacturer extensions X_GetFeatureList and X_SetBookmark.
//
// Every request on its port must name the server in its Host field: one of the
// machine's addresses or a name set in TesmarinMedia.conf (403 otherwise).
// Every answer on its port passes SetupResponse, which adds Date, EXT and the
// Server text (a renderer's definition may give its own). A renderer that is
// blocked, or bound to another server address, gets 403 for the description,
// every action and every subscription.

#include <memory>
#include <string>
#include <vector>

#include "mediaserver/DBMediaServerDelegate.h"
#include "platform/upnp/MediaServer.h"

namespace pugi {
class xml_node;
}

class CDBDevice;
class CMediaServerHost;

class CDBMediaServer : public tsm::upnp::MediaServer, public CDBMediaServerDelegate {
public:
    static constexpr const char* kContentDirectoryId = "urn:upnp-org:serviceId:ContentDirectory";
    static constexpr const char* kMakerName = "Quendral";
    static constexpr const char* kMakerURL = "http://www.quendral.example/";
    static constexpr const char* kModelName = "Tesmarin Media Server";

    CDBMediaServer(CMediaServerHost& host, const std::string& friendlyName, bool showIP, const std::string& uuid,
                   unsigned short port, bool portRebind, const std::string& address);
    ~CDBMediaServer() override;

    // "Windows, UPnP/1.0 DLNADOC/1.50, Tesmarin Media Server/" and the program version.
    static std::string GetServerText();
    // Makes the Server text the layer's default Server and User-Agent text; the
    // server program calls it once before the UPnP engine starts.
    static void InstallServerText();

    // After a resume from standby: byebye and alive again after a delay, then
    // alive repeatedly. A further call replaces the schedule of the one before.
    void ResendServerAdvertisment();
    // 8000 ms and 30000 ms unless a test shortens them.
    void SetResendTimes(int delayMs, int repeatMs);

    // A dotted address of four decimal numbers 0 to 255 without leading zeros,
    // as a number; 0 for any other text.
    static unsigned ParseIPv4(const std::string& text);
    // True when local lies in the network of remote under netmask; false when a
    // text is no address.
    static bool IsInSubnet(const std::string& local, const std::string& remote, const std::string& netmask);

    int SetupResponse(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context,
                      tsm::http::HttpResponse& response) override;

    // The description for that renderer.
    int GetDescription(std::string& doc, const CDBDevice& device);

protected:
    int SetupServices() override;
    int SetupIcons() override;
    // "WebHostNames=" of TesmarinMedia.conf, read for each request that needs it:
    // a name the user adds applies without a restart.
    std::vector<std::string> GetConfiguredHostNames() const override;
    int OnAction(tsm::upnp::Action& action, const tsm::http::HttpRequest& request,
                 const tsm::http::HttpRequestContext& context) override;
    int ProcessGetDescription(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context,
                              tsm::http::HttpResponse& response) override;
    using tsm::upnp::MediaServer::GetDescription;

private:
    int GetDescription(pugi::xml_node root, const CDBDevice& device);
    int AddProductCap(pugi::xml_node device, const CDBDevice& record);
    // The first address entry of an interface holds the request's local address,
    // and the remote address lies in its network.
    bool IsRequestFromSubnet(const tsm::http::HttpRequestContext& context) const;
    // The same test for every request, quietly and without listing the interfaces:
    // the device is bound to one address, whose net mask it keeps.
    bool IsFromOwnNetwork(const tsm::http::HttpRequestContext& context) const;

    int OnGetFeatureList(tsm::upnp::Action& action, const tsm::http::HttpRequest& request,
                         const tsm::http::HttpRequestContext& context);
    int OnSetBookmark(tsm::upnp::Action& action, const tsm::http::HttpRequest& request,
                      const tsm::http::HttpRequestContext& context);
    int OnIsAuthorized(tsm::upnp::Action& action, const tsm::http::HttpRequest& request,
                       const tsm::http::HttpRequestContext& context);
    int OnIsValidated(tsm::upnp::Action& action, const tsm::http::HttpRequest& request,
                      const tsm::http::HttpRequestContext& context);
    int OnRegisterDevice(tsm::upnp::Action& action, const tsm::http::HttpRequest& request,
                         const tsm::http::HttpRequestContext& context);
    // Answered by the media-server base: Browse, Search, the update id, the
    // capabilities and ConnectionManager.
    int OnStackAction(tsm::upnp::Action& action, const tsm::http::HttpRequest& request,
                      const tsm::http::HttpRequestContext& context);

    std::unique_ptr<CDBDevice> Recognise(const tsm::http::HttpRequest& request,
                                         const tsm::http::HttpRequestContext& context) const;

    CMediaServerHost& m_Host;
    int m_ResendDelayMs = 8000;
    int m_ResendRepeatMs = 30000;
    int m_ResendSchedule = 0;
};
