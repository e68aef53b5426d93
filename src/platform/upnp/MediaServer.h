#pragma once
// A UPnP AV media server: the device host with the MediaServer:1 device type,
// the checks of Browse and Search arguments before they reach the delegate, the
// answers of ConnectionManager:1, and the standard SCPDs of ConnectionManager:1
// and of the media-receiver registrar. The ContentDirectory SCPD is the derived
// device's: it may declare actions of its own.

#include <string>

#include "platform/upnp/DeviceHost.h"
#include "platform/upnp/MediaServerDelegate.h"

namespace tsm::upnp {

extern const char kConnectionManagerScpd[];
extern const char kMediaReceiverRegistrarScpd[];

class MediaServer : public DeviceHost {
public:
    static constexpr const char* kDeviceType = "urn:schemas-upnp-org:device:MediaServer:1";

    MediaServer(std::string uuid, std::string friendlyName, std::string bindAddress, unsigned short port = 0,
                bool portRebind = false);

    void SetDelegate(MediaServerDelegate* delegate) { m_Delegate = delegate; }

    // True for the decimal text of an unsigned 32-bit number (the UPnP ui4).
    static bool ParseUi4(const std::string& text, unsigned& value);

protected:
    // Browse (the fault 402 for a BrowseFlag other than the two, or an index or
    // count that is no ui4), Search (402 likewise), GetCurrentConnectionInfo (706
    // unless the connection is 0), and the argument-less "Get..." actions from
    // state variables. The faults come with HTTP 500.
    int OnAction(Action& action, const http::HttpRequest& request, const http::HttpRequestContext& context) override;
    int OnBrowse(Action& action, const http::HttpRequest& request, const http::HttpRequestContext& context);
    int OnSearch(Action& action, const http::HttpRequest& request, const http::HttpRequestContext& context);
    int OnGetCurrentConnectionInfo(Action& action);
    int ProcessHttpGetRequest(http::HttpRequest& request, const http::HttpRequestContext& context,
                              http::HttpResponse& response) override;

private:
    MediaServerDelegate* m_Delegate = nullptr;
};

}  // namespace tsm::upnp
