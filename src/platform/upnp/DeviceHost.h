#pragma once
// A UPnP device served by this program: its HTTP server on one interface
// address, its services, icons, description, SOAP actions, GENA eventing and
// SSDP announcements and search answers on its own interface only.
//
// Start() creates the HTTP server, calls SetupServices() and SetupIcons(),
// serves the icons itself and hands every other request to SetupResponse().
// Before either, every request must name the device's host in its Host field
// (OwnHost.h; names besides the machine's addresses come from
// GetConfiguredHostNames()), or it gets 403 and reaches no handler. The
// default routing: POST to a control URL -> ProcessHttpPostRequest (SOAP, which
// calls OnAction); SUBSCRIBE/UNSUBSCRIBE -> ProcessHttpSubscriberRequest; GET
// and HEAD of an SCPD URL -> ProcessGetSCPD, of the description path ->
// ProcessGetDescription, of anything else -> ProcessHttpGetRequest. A derived
// device overrides the hooks it needs.
//
// OnAction's result becomes: success -> the SOAP answer (HTTP 200); success with
// an error set on the action -> a SOAP fault with HTTP 200; failure -> a SOAP
// fault with HTTP 500. An action the service does not declare gets the fault
// 401 "Invalid Action" without reaching OnAction; missing in arguments 402.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/HttpRequestHandler.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/GenaPublisher.h"
#include "platform/upnp/SsdpAnswerSender.h"
#include "platform/upnp/SsdpListener.h"
#include "platform/upnp/UdpSocket.h"

namespace tsm::http {
class HttpServer;
}

namespace tsm::upnp {

class Action;

class DeviceHost : public DeviceData, public http::HttpRequestHandler, public SsdpPacketListener {
public:
    // bindAddress: the interface address the HTTP server binds to and on which the
    // device announces itself. port 0 lets the system choose.
    DeviceHost(std::string uuid, std::string deviceType, std::string friendlyName, std::string bindAddress,
               unsigned short port = 0, bool portRebind = false,
               std::string descriptionPath = "/DeviceDescription.xml");
    ~DeviceHost() override;

    // listener may be null (no SSDP: HTTP only).
    virtual int Start(SsdpListener* listener);
    virtual int Stop();
    bool IsRunning() const { return m_Running; }

    const std::string& GetBindAddress() const { return m_BindAddress; }
    // The net mask of the bound address's interface, known once started.
    const std::string& GetNetmask() const { return m_Netmask; }
    unsigned short GetPort() const { return m_Port; }
    const std::string& GetDescriptionPath() const { return m_DescriptionPath; }
    std::string GetDescriptionUrl() const;

    // Adds a service and gives it its URLs: /<uuid>/<name>/scpd.xml, /control, /event.
    int AddService(std::shared_ptr<Service> service);
    // An icon served from the bytes at icon.url (a path) with icon.mimeType;
    // added before Start (in SetupIcons) and kept across restarts.
    int AddIcon(const DeviceIcon& icon, std::string data);

    // Sends ssdp:alive (spaced 50 ms apart) or ssdp:byebye for every notification type now.
    void Announce(bool byebye);
    // Announces after delayMs and then every repeatMs (0: once); with byebyeFirst
    // the first round says byebye, waits 200 ms and says alive. The id removes it again.
    int AddAnnouncementSchedule(int delayMs, int repeatMs, bool byebyeFirst);
    void RemoveAnnouncementSchedule(int id);

    int GetSubscriberCount(const Service* service) const { return m_Publisher.GetSubscriberCount(service); }

    int SetupResponse(http::HttpRequest& request, const http::HttpRequestContext& context,
                      http::HttpResponse& response) override;
    void OnSsdpPacket(const SsdpMessage& message, const UdpDatagram& datagram) override;

protected:
    virtual int SetupServices() { return kResultSuccess; }
    // Names the user gave the server, under which it answers besides its addresses.
    // Asked on the HTTP threads, only for requests whose Host field holds a name.
    virtual std::vector<std::string> GetConfiguredHostNames() const { return {}; }
    virtual int SetupIcons() { return kResultSuccess; }
    // The default answers actions without in arguments from the related state
    // variables ("Get..." actions) and refuses the rest with 401.
    virtual int OnAction(Action& action, const http::HttpRequest& request, const http::HttpRequestContext& context);

    virtual int ProcessGetDescription(http::HttpRequest& request, const http::HttpRequestContext& context,
                                      http::HttpResponse& response);
    virtual int ProcessGetSCPD(Service& service, http::HttpRequest& request, const http::HttpRequestContext& context,
                               http::HttpResponse& response);
    virtual int ProcessHttpPostRequest(http::HttpRequest& request, const http::HttpRequestContext& context,
                                       http::HttpResponse& response);
    virtual int ProcessHttpSubscriberRequest(http::HttpRequest& request, const http::HttpRequestContext& context,
                                             http::HttpResponse& response);
    // GET and HEAD of paths that are neither description nor SCPD; the default has none.
    virtual int ProcessHttpGetRequest(http::HttpRequest& request, const http::HttpRequestContext& context,
                                      http::HttpResponse& response);
    // The description document this device serves by default.
    virtual int GetDescription(std::string& document);

private:
    using Clock = std::chrono::steady_clock;
    struct Outgoing {
        std::string text;
        std::string address;
        unsigned short port;
    };
    struct Schedule {
        int id;
        Clock::time_point next;
        int repeatMs;
        bool byebyeFirst;
    };

    // The gate of the HTTP server: a request under a host that is not this one's is refused.
    int AdmitRequest(const http::HttpRequest& request, const http::HttpRequestContext& context) const;
    std::vector<SsdpTarget> GetTargets() const;
    void QueueDatagram(Clock::time_point at, std::string text, const std::string& address, unsigned short port);
    void QueueAnnouncement(Clock::time_point at, bool byebye);
    void RunOutbox();

    std::string m_BindAddress;
    unsigned short m_Port;
    bool m_PortRebind;
    std::string m_DescriptionPath;

    bool m_Running = false;
    std::unique_ptr<http::HttpServer> m_HttpServer;
    std::vector<std::pair<DeviceIcon, std::string>> m_IconData;
    GenaPublisher m_Publisher;
    SsdpListener* m_Listener = nullptr;
    UdpSocket m_SsdpSocket;  // announcements
    SsdpAnswerSender m_AnswerSender;
    unsigned m_InterfaceIndex = 0;
    std::string m_Netmask = "255.255.255.255";

    std::mutex m_OutboxLock;
    std::condition_variable m_OutboxWake;
    bool m_OutboxRunning = false;
    std::thread m_OutboxThread;
    std::multimap<Clock::time_point, Outgoing> m_Outbox;
    std::vector<Schedule> m_Schedules;
    int m_NextScheduleId = 1;
};

}  // namespace tsm::upnp
