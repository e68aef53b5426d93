/*
 * Puts a device on the network: an HTTP server answers for its description, service descriptions,
 * control and events, while SSDP announces it and answers searches. Services and icons are added
 * first, then Start opens the server and, given a listener, the SSDP side. Announcements and
 * search answers are not sent where they arise; they go into a time-ordered outbox that one thread
 * empties. That outbox and the announcement schedules are shared between threads under
 * m_OutboxLock. Control requests are parsed and checked here, then handed to OnAction.
 */
#include "platform/upnp/DeviceHost.h"

#include <algorithm>

#include "platform/http/HttpDate.h"
#include "platform/http/HttpServer.h"
#include "platform/http/StaticHandler.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringPool.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/OwnHost.h"
#include "platform/upnp/Soap.h"
#include "platform/upnp/SsdpAnswerBudget.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/UpnpLog.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::upnp {

namespace {

constexpr std::size_t kMaxOutbox = 1024;
constexpr const char* kXmlContentType = "text/xml; charset=\"utf-8\"";

void AppendIfSet(pugi::xml_node parent, const char* name, const std::string& value) {
    if (!value.empty()) xml::AppendTextChild(parent, name, value);
}

// Writes one device element and recurses for embedded devices. The type, friendly name,
// manufacturer, model name and UDN are written even when empty; the other single texts appear only
// when set.
void WriteDevice(pugi::xml_node parent, const DeviceData& device) {
    pugi::xml_node node = parent.append_child("device");
    xml::AppendTextChild(node, "deviceType", device.GetType());
    xml::AppendTextChild(node, "friendlyName", device.GetFriendlyName());
    xml::AppendTextChild(node, "manufacturer", device.GetManufacturer());
    AppendIfSet(node, "manufacturerURL", device.GetManufacturerURL());
    AppendIfSet(node, "modelDescription", device.GetModelDescription());
    xml::AppendTextChild(node, "modelName", device.GetModelName());
    AppendIfSet(node, "modelNumber", device.GetModelNumber());
    AppendIfSet(node, "modelURL", device.GetModelURL());
    AppendIfSet(node, "serialNumber", device.GetSerialNumber());
    xml::AppendTextChild(node, "UDN", "uuid:" + device.GetUUID());
    AppendIfSet(node, "UPC", device.GetUPC());
    AppendIfSet(node, "presentationURL", device.GetPresentationURL());
    for (const std::string& doc : device.GetDlnaDocs()) xml::AppendTextChild(node, "dlna:X_DLNADOC", doc);
    device.WriteIconList(node);
    device.WriteServiceList(node);
    if (!device.GetEmbeddedDevices().empty()) {
        pugi::xml_node list = node.append_child("deviceList");
        for (const auto& embedded : device.GetEmbeddedDevices()) WriteDevice(list, *embedded);
    }
}

// Lists what SSDP announces: three targets for the root, two for an embedded device, plus one per
// distinct service type within a device. A root with three services, two of them of the same type,
// gives 3 + 2 = 5; an embedded device with one service adds 2 + 1 = 3.
void CollectTargets(const DeviceData& device, bool root, std::vector<SsdpTarget>& targets) {
    const std::string uuid = "uuid:" + device.GetUUID();
    if (root) targets.push_back({"upnp:rootdevice", uuid + "::upnp:rootdevice"});
    targets.push_back({uuid, uuid});
    targets.push_back({device.GetType(), uuid + "::" + device.GetType()});
    std::vector<std::string> seen;
    for (const auto& service : device.GetServices()) {
        const std::string& type = service->GetServiceType();
        if (std::find(seen.begin(), seen.end(), type) != seen.end()) continue;
        seen.push_back(type);
        targets.push_back({type, uuid + "::" + type});
    }
    for (const auto& embedded : device.GetEmbeddedDevices()) CollectTargets(*embedded, false, targets);
}

// Returns kResultSuccess although it reports an error: the response is complete and must go out as
// it stands. Any status but 200 gets the text "Internal Server Error", so pass only 200 or 500.
int SoapFault(http::HttpResponse& response, int httpStatus, int code, const std::string& description) {
    response.SetStatus(httpStatus, httpStatus == 200 ? "OK" : "Internal Server Error");
    response.SetContentType(kXmlContentType);
    response.GetHeaders().SetIfAbsent("EXT", "");
    response.SetBody(BuildSoapFault(code, description));
    return kResultSuccess;
}

}  // namespace

// m_AnswerSender is built from the member, as the parameter has been moved from by then. This
// needs m_BindAddress to be declared before m_AnswerSender in the class.
DeviceHost::DeviceHost(std::string uuid, std::string deviceType, std::string friendlyName, std::string bindAddress,
                       unsigned short port, bool portRebind, std::string descriptionPath)
    : m_BindAddress(std::move(bindAddress)),
      m_Port(port),
      m_PortRebind(portRebind),
      m_DescriptionPath(std::move(descriptionPath)),
      m_AnswerSender(m_BindAddress) {
    SetUUID(std::move(uuid));
    SetType(std::move(deviceType));
    SetFriendlyName(std::move(friendlyName));
}

// Stop returns at once when the host is not running, so an earlier explicit Stop does no harm.
DeviceHost::~DeviceHost() { Stop(); }

// Built from the current port, so it is final only once Start has read the port back from the
// server. It hides the DeviceData method of the same name, which is not virtual: a call through a
// DeviceData reference gets the stored URL instead.
std::string DeviceHost::GetDescriptionUrl() const {
    return "http://" + m_BindAddress + ":" + std::to_string(m_Port) + m_DescriptionPath;
}

// The paths come from the UUID and the service name: UUID "1234" and name "AVTransport" give
// "/1234/AVTransport/control". Set the UUID first and keep names distinct within the device, since
// requests are matched to services by these paths. Call it before Start, which hands the services
// to the publisher.
int DeviceHost::AddService(std::shared_ptr<Service> service) {
    if (!service) return kResultInvalidParameters;
    const std::string base = "/" + GetUUID() + "/" + service->GetServiceName() + "/";
    service->SetSCPDURL(base + "scpd.xml");
    service->SetControlURL(base + "control");
    service->SetEventSubURL(base + "event");
    AddServiceData(std::move(service));
    return kResultSuccess;
}

// The URL must be a path from the server's root, as Start registers a handler under it. An icon
// added after that loop would be listed without being served.
int DeviceHost::AddIcon(const DeviceIcon& icon, std::string data) {
    if (icon.url.empty() || icon.url.front() != '/') return kResultInvalidParameters;
    m_IconData.emplace_back(icon, std::move(data));
    AddIconData(icon);
    return kResultSuccess;
}

int DeviceHost::Start(SsdpListener* listener) {
    if (m_Running) return kResultInvalidState;
    NetworkInterface networkInterface;
    NetworkAddress entry;
    // The bind address must belong to a local interface. Its index and netmask later decide which
    // searches OnSsdpPacket answers.
    if (!FindInterfaceOfAddress(m_BindAddress, networkInterface, entry)) {
        TSM_LOG(Logger(), tsm::log::SEVERE, "DeviceHost.cpp", "DeviceHost::Start", "No interface has the address %s",
                m_BindAddress.c_str());
        return kResultInvalidParameters;
    }
    m_InterfaceIndex = networkInterface.index;
    m_Netmask = entry.netmask;

    http::HttpServerConfig config;
    config.address = m_BindAddress;
    config.port = m_Port;
    config.reuseAddress = m_PortRebind;
    config.serverText = UpnpConstants::Instance().GetServerText();
    m_HttpServer = std::make_unique<http::HttpServer>(config);
    m_HttpServer->SetRequestGate([this](const http::HttpRequest& request, const http::HttpRequestContext& context) {
        return AdmitRequest(request, context);
    });

    // Both run before the loops below, so that services and icons they add still reach the
    // publisher and the server.
    int result = SetupServices();
    if (result != kResultSuccess) return result;
    result = SetupIcons();
    if (result != kResultSuccess) return result;
    for (const auto& [icon, data] : m_IconData)
        m_HttpServer->AddHandler(icon.url, std::make_unique<http::StaticHandler>(icon.mimeType, data));
    m_HttpServer->AddHandler("/", this, true);
    for (const auto& service : GetServices()) m_Publisher.AddService(service.get());

    result = m_HttpServer->Start();
    if (result != kResultSuccess) return result;
    // Taken over before anything is announced, because GetDescriptionUrl puts the port into the
    // location that searchers receive.
    m_Port = m_HttpServer->GetPort();
    m_Publisher.Start();

    // Without a listener the device is served over HTTP only: no outbox thread, no announcements,
    // no answers to searches.
    if (listener) {
        if (m_SsdpSocket.Bind(m_BindAddress, 0, false) != kResultSuccess ||
            m_SsdpSocket.SetMulticastInterface(m_BindAddress) != kResultSuccess) {
            TSM_LOG(Logger(), tsm::log::SEVERE, "DeviceHost.cpp", "DeviceHost::Start",
                    "Unable to open the SSDP socket on %s", m_BindAddress.c_str());
        }
        m_SsdpSocket.SetMulticastTtl(UpnpConstants::Instance().GetAnnounceMulticastTtl());
        m_SsdpSocket.SetMulticastLoop(true);
        {
            // Set before the thread starts, or RunOutbox would find it false and end at once, and
            // before the listener is attached, or QueueDatagram would drop the first answers.
            std::lock_guard<std::mutex> lock(m_OutboxLock);
            m_OutboxRunning = true;
        }
        m_OutboxThread = std::thread(&DeviceHost::RunOutbox, this);
        m_Listener = listener;
        listener->AddListener(this);
        // Two announcements 200 ms apart (datagrams get lost), then every half lease less 10 s.
        int lease = UpnpConstants::Instance().GetDefaultDeviceLease();
        // A lease of 1800 s gives (900 - 10) * 1000 = 890000 ms. The second repeat then falls at
        // 1780 s, still inside the lease, so one lost round does not make the device expire. A
        // lease of 21 s or less gives 0 or below, which RunOutbox treats as a single run.
        AddAnnouncementSchedule(0, (lease / 2 - 10) * 1000, false);
        AddAnnouncementSchedule(200, 0, false);
    }
    m_Running = true;
    TSM_LOG(Logger(), tsm::log::INFO, "DeviceHost.cpp", "DeviceHost::Start", "Device %s running at %s",
            GetUUID().c_str(), GetDescriptionUrl().c_str());
    return kResultSuccess;
}

// The order matters. The listener goes first, so that searches stop coming in; then the outbox is
// closed and its thread joined; only then are the byebyes sent, directly on the socket because no
// thread is left to send them. No alive message from the outbox can follow a byebye this way.
int DeviceHost::Stop() {
    if (!m_Running) return kResultSuccess;
    m_Running = false;
    if (m_Listener) {
        m_Listener->RemoveListener(this);
        m_Listener = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_OutboxLock);
            m_OutboxRunning = false;
            m_Outbox.clear();
            m_Schedules.clear();
        }
        m_OutboxWake.notify_all();
        // The lock is released by now: RunOutbox needs it to see the cleared flag, so joining
        // while holding it would deadlock.
        if (m_OutboxThread.joinable()) m_OutboxThread.join();
        m_AnswerSender.Clear();
        for (const SsdpTarget& target : GetTargets())
            m_SsdpSocket.SendTo(BuildSsdpNotify(target, true, "", 0, ""), kSsdpMulticastAddress, kSsdpPort);
    }
    // The server stops before the publisher, which its subscription requests use.
    m_HttpServer->Stop();
    m_Publisher.Stop();
    return kResultSuccess;
}

std::vector<SsdpTarget> DeviceHost::GetTargets() const {
    std::vector<SsdpTarget> targets;
    CollectTargets(*this, true, targets);
    return targets;
}

// Takes m_OutboxLock itself, so callers must not hold it. The wake-up lets RunOutbox work out its
// waiting time again, as the new datagram may be due before what it waits for.
void DeviceHost::QueueDatagram(Clock::time_point at, std::string text, const std::string& address,
                               unsigned short port) {
    std::lock_guard<std::mutex> lock(m_OutboxLock);
    // A full queue means a flood of searches; dropping answers is the right response.
    if (!m_OutboxRunning || m_Outbox.size() >= kMaxOutbox) return;
    m_Outbox.emplace(at, Outgoing{std::move(text), address, port});
    m_OutboxWake.notify_all();
}

// Alive messages are spread 50 ms apart: with 8 targets the last is due 350 ms after `at`. Byebyes
// share one time, which keeps them ahead of the alive messages that RunOutbox queues 200 ms later.
void DeviceHost::QueueAnnouncement(Clock::time_point at, bool byebye) {
    const std::string location = GetDescriptionUrl();
    const int lease = UpnpConstants::Instance().GetDefaultDeviceLease();
    const std::string server = UpnpConstants::Instance().GetServerText();
    for (const SsdpTarget& target : GetTargets()) {
        QueueDatagram(at, BuildSsdpNotify(target, byebye, location, lease, server), kSsdpMulticastAddress, kSsdpPort);
        if (!byebye) at += std::chrono::milliseconds(50);
    }
}

void DeviceHost::Announce(bool byebye) { QueueAnnouncement(Clock::now(), byebye); }

// A repeatMs of 0 or less means a single run, after which the schedule is removed. byebyeFirst
// applies to the first run only. The id returned is for RemoveAnnouncementSchedule.
int DeviceHost::AddAnnouncementSchedule(int delayMs, int repeatMs, bool byebyeFirst) {
    std::lock_guard<std::mutex> lock(m_OutboxLock);
    int id = m_NextScheduleId++;
    m_Schedules.push_back({id, Clock::now() + std::chrono::milliseconds(delayMs), repeatMs, byebyeFirst});
    m_OutboxWake.notify_all();
    return id;
}

// An id that is unknown or has already finished changes nothing. Messages already queued by the
// schedule still go out.
void DeviceHost::RemoveAnnouncementSchedule(int id) {
    std::lock_guard<std::mutex> lock(m_OutboxLock);
    m_Schedules.erase(std::remove_if(m_Schedules.begin(), m_Schedules.end(),
                                     [id](const Schedule& schedule) { return schedule.id == id; }),
                      m_Schedules.end());
}

// The sending thread. Each pass collects what is due under the lock, sends it without the lock,
// and sleeps only when a pass finds nothing due.
void DeviceHost::RunOutbox() {
    std::unique_lock<std::mutex> lock(m_OutboxLock);
    while (m_OutboxRunning) {
        auto now = Clock::now();
        std::vector<Schedule> due;
        for (auto it = m_Schedules.begin(); it != m_Schedules.end();) {
            if (it->next > now) {
                ++it;
                continue;
            }
            // Copied before byebyeFirst is cleared below, so this run still sees it.
            due.push_back(*it);
            if (it->repeatMs > 0) {
                // Counted from now and not from the planned time, so a thread that was held up
                // does not make up for missed rounds in a burst.
                it->next = now + std::chrono::milliseconds(it->repeatMs);
                it->byebyeFirst = false;
                ++it;
            } else {
                it = m_Schedules.erase(it);
            }
        }
        std::vector<Outgoing> sending;
        while (!m_Outbox.empty() && m_Outbox.begin()->first <= now) {
            sending.push_back(std::move(m_Outbox.begin()->second));
            m_Outbox.erase(m_Outbox.begin());
        }
        if (!due.empty() || !sending.empty()) {
            // QueueAnnouncement takes the lock again through QueueDatagram, so holding it here
            // would deadlock. It also keeps a slow send from blocking those who queue.
            lock.unlock();
            for (const Schedule& schedule : due) {
                if (schedule.byebyeFirst) {
                    QueueAnnouncement(now, true);
                    QueueAnnouncement(now + std::chrono::milliseconds(200), false);
                } else {
                    QueueAnnouncement(now, false);
                }
            }
            for (const Outgoing& datagram : sending) {
                // Announcements go to the group; answers to their searcher alone, so
                // that no searcher's neighbour resolution holds up anybody else's.
                const int result = datagram.address == kSsdpMulticastAddress
                                       ? m_SsdpSocket.SendTo(datagram.text, datagram.address, datagram.port)
                                       : m_AnswerSender.Send(datagram.text, datagram.address, datagram.port, now);
                if (result == kResultTimeout) {
                    TSM_LOG(Logger(), tsm::log::FINE, "DeviceHost.cpp", "DeviceHost::RunOutbox",
                            "No room to send an SSDP message to %s:%d: dropped", datagram.address.c_str(),
                            datagram.port);
                } else if (result != kResultSuccess) {
                    TSM_LOG(Logger(), tsm::log::SEVERE, "DeviceHost.cpp", "DeviceHost::RunOutbox",
                            "Unable to send an SSDP message to %s:%d", datagram.address.c_str(), datagram.port);
                }
            }
            lock.lock();
            // Look again before waiting: the announcements just queued may be due now, and their
            // wake-ups came while this thread was not waiting, so they would be missed.
            continue;
        }
        // An hour is only the upper limit when nothing is pending. Waking early is harmless, as
        // the loop checks the times again.
        auto wake = now + std::chrono::hours(1);
        if (!m_Outbox.empty()) wake = std::min(wake, m_Outbox.begin()->first);
        for (const Schedule& schedule : m_Schedules) wake = std::min(wake, schedule.next);
        m_OutboxWake.wait_until(lock, wake);
    }
}

// Filters a search, builds one answer per matching target and queues the answers without sending
// them here. MAN is accepted with or without its quotes, and an interface index of 0 is let
// through to the subnet check.
void DeviceHost::OnSsdpPacket(const SsdpMessage& message, const UdpDatagram& datagram) {
    if (message.GetKind() != SsdpMessage::Kind::kSearch) return;
    std::string man = message.Get("MAN");
    std::string st = message.Get("ST");
    if (man != "\"ssdp:discover\"" && man != "ssdp:discover") return;
    if (st.empty()) return;
    // Each device answers on its own interface, and only to its own network.
    if (datagram.interfaceIndex != 0 && datagram.interfaceIndex != m_InterfaceIndex) return;
    if (!IsInSubnet(datagram.sourceAddress, m_BindAddress, m_Netmask)) {
        TSM_LOG(Logger(), tsm::log::FINE, "DeviceHost.cpp", "DeviceHost::OnSsdpPacket",
                "Ignored a search from %s outside %s", datagram.sourceAddress.c_str(), m_BindAddress.c_str());
        return;
    }
    const std::string location = GetDescriptionUrl();
    const int lease = UpnpConstants::Instance().GetDefaultDeviceLease();
    const std::string server = UpnpConstants::Instance().GetServerText();
    const std::string date = http::FormatHttpDateNow();
    const std::string uuid = "uuid:" + GetUUID();
    std::vector<std::string> answers;
    for (const SsdpTarget& target : GetTargets()) {
        SsdpTarget answer = target;
        if (st != "ssdp:all") {
            if (!SsdpTargetMatches(st, target.nt)) continue;
            // The answer names what was searched for.
            answer.nt = st;
            // The USN keeps the device part and takes the searched type: a target USN
            // "uuid:1234::urn:x:2" searched as "urn:x:1" is answered with "uuid:1234::urn:x:1". A
            // search for "uuid:1234" has that text itself as the USN.
            answer.usn = st.compare(0, 5, "uuid:") == 0 ? st : target.usn.substr(0, target.usn.find("::")) + "::" + st;
        }
        answers.push_back(BuildSsdpSearchResponse(answer, location, lease, server, date));
    }
    // Each answer goes out twice, as UDP may lose one; the sender's budget takes
    // the first copies before the second ones.
    const auto now = Clock::now();
    bool firstRefusal = false;
    // With 5 answers 10 datagrams are wanted. If 7 are granted, the loop below sends answers 0 to
    // 4 now and repeats answers 0 and 1 after 200 ms.
    const int wanted = static_cast<int>(answers.size()) * 2;
    const int granted = SsdpAnswerBudget::Shared().Take(datagram.sourceAddress, wanted, now, &firstRefusal);
    if (firstRefusal) {
        TSM_LOG(Logger(), tsm::log::FINE, "DeviceHost.cpp", "DeviceHost::OnSsdpPacket",
                "Searches from %s get at most %d answers a second", datagram.sourceAddress.c_str(),
                SsdpAnswerBudget::kAnswersPerSecond);
    }
    for (int i = 0; i < granted; ++i) {
        const bool repeat = i >= static_cast<int>(answers.size());
        const std::string& text = answers[static_cast<std::size_t>(i) % answers.size()];
        QueueDatagram(repeat ? now + std::chrono::milliseconds(200) : now, text, datagram.sourceAddress,
                      datagram.sourcePort);
    }
}

// The gate that Start sets on the server. An absolute target naming another host is a bad request;
// a Host field naming another host is denied. Passing the first check does not spare a request the
// second.
int DeviceHost::AdmitRequest(const http::HttpRequest& request, const http::HttpRequestContext& context) const {
    const auto configuredNames = [this] { return GetConfiguredHostNames(); };
    // A target with a host of its own ("GET http://host/path") is for that host,
    // whatever the Host field says: a request for another site is malformed here.
    if (request.IsAbsoluteForm() && (request.GetTargetAuthority().empty() ||
                                     !NamesOwnHost(request.GetTargetAuthority(), context, configuredNames))) {
        TSM_LOG(Logger(), tsm::log::INFO, "DeviceHost.cpp", "DeviceHost::AdmitRequest",
                "Refused %s from %s: the target names no address of this server", request.GetMethod().c_str(),
                context.remoteAddress.c_str());
        return kResultBadRequest;
    }
    const std::string host = request.GetHeaders().Get("Host");
    if (NamesOwnHost(host, context, configuredNames)) return kResultSuccess;
    TSM_LOG(Logger(), tsm::log::INFO, "DeviceHost.cpp", "DeviceHost::AdmitRequest",
            "Refused %s %s from %s: the Host field \"%s\" names no address of this server", request.GetMethod().c_str(),
            request.GetPath().c_str(), context.remoteAddress.c_str(), host.c_str());
    return kResultPermissionDenied;
}

// Sorts requests by method, then by path. HEAD takes the same way as GET. A GET path that is
// neither a service description nor the device description ends in ProcessHttpGetRequest; other
// methods fail.
int DeviceHost::SetupResponse(http::HttpRequest& request, const http::HttpRequestContext& context,
                              http::HttpResponse& response) {
    if (request.IsMethod("POST")) return ProcessHttpPostRequest(request, context, response);
    if (request.IsMethod("SUBSCRIBE") || request.IsMethod("UNSUBSCRIBE"))
        return ProcessHttpSubscriberRequest(request, context, response);
    if (request.IsMethod("GET") || request.IsMethod("HEAD")) {
        if (Service* service = FindServiceBySCPDURL(request.GetPath()))
            return ProcessGetSCPD(*service, request, context, response);
        if (request.GetPath() == m_DescriptionPath) return ProcessGetDescription(request, context, response);
        return ProcessHttpGetRequest(request, context, response);
    }
    return kResultFailure;
}

// Built anew for each call, so it shows the device's present values. The dlna namespace is
// declared on the root because WriteDevice uses its prefix.
int DeviceHost::GetDescription(std::string& document) {
    xml::XmlDocument doc;
    pugi::xml_node root = doc.CreateRoot("root");
    root.append_attribute("xmlns") = "urn:schemas-upnp-org:device-1-0";
    root.append_attribute("xmlns:dlna") = "urn:schemas-dlna-org:device-1-0";
    pugi::xml_node version = root.append_child("specVersion");
    xml::AppendTextChild(version, "major", "1");
    xml::AppendTextChild(version, "minor", "0");
    WriteDevice(root, *this);
    xml::WriteOptions options;
    options.indent = "  ";
    options.lineEnd = "\r\n";
    document = doc.ToString(options);
    return kResultSuccess;
}

int DeviceHost::ProcessGetDescription(http::HttpRequest&, const http::HttpRequestContext&,
                                      http::HttpResponse& response) {
    std::string document;
    int result = GetDescription(document);
    if (result != kResultSuccess) return result;
    response.SetContentType(kXmlContentType);
    response.SetBody(std::move(document));
    return kResultSuccess;
}

int DeviceHost::ProcessGetSCPD(Service& service, http::HttpRequest&, const http::HttpRequestContext&,
                               http::HttpResponse& response) {
    response.SetContentType(kXmlContentType);
    response.SetBody(service.GetSCPDXML());
    return kResultSuccess;
}

// The last resort for GET and HEAD: it knows no further paths and reports that there is no such
// item.
int DeviceHost::ProcessHttpGetRequest(http::HttpRequest&, const http::HttpRequestContext&, http::HttpResponse&) {
    return kResultNoSuchItem;
}

int DeviceHost::ProcessHttpSubscriberRequest(http::HttpRequest& request, const http::HttpRequestContext& context,
                                             http::HttpResponse& response) {
    Service* service = FindServiceByEventSubURL(request.GetPath());
    if (!service) return kResultNoSuchItem;
    return m_Publisher.ProcessSubscriberRequest(*service, request, context, response);
}

// Runs one control request: find the service by path, parse the SOAP body, look up the action,
// fill in and check its input, call OnAction and write the result. An unknown path is an error for
// the server to answer; from there on failures become SOAP faults with a UPnP error code.
int DeviceHost::ProcessHttpPostRequest(http::HttpRequest& request, const http::HttpRequestContext& context,
                                       http::HttpResponse& response) {
    Service* service = FindServiceByControlURL(request.GetPath());
    if (!service) return kResultNoSuchItem;

    SoapRequest soap;
    std::string error;
    if (!ParseSoapRequest(request.GetBody(), soap, error)) {
        TSM_LOG(Logger(), tsm::log::WARNING, "DeviceHost.cpp", "DeviceHost::ProcessHttpPostRequest",
                "Unreadable SOAP request from %s: %s", context.remoteAddress.c_str(), error.c_str());
        return SoapFault(response, 500, 401, "Invalid Action");
    }
    std::string headerType, headerAction;
    // The body decides which action runs. A SOAPACTION header that cannot be parsed is ignored;
    // one that names a different action refuses the request.
    if (ParseSoapActionHeader(request.GetHeaders().Get("SOAPACTION"), headerType, headerAction) &&
        headerAction != soap.actionName) {
        return SoapFault(response, 500, 401, "Invalid Action");
    }
    const ActionDesc* desc = service->FindActionDesc(soap.actionName);
    if (!desc) return SoapFault(response, 500, 401, "Invalid Action");

    Action action(*desc, service);
    // Arguments that the action does not know, or knows as output, are skipped without an error.
    // Input that is missing is caught by the check that follows.
    for (const auto& [name, value] : soap.arguments) {
        const ArgumentDesc* argument = desc->FindArgument(name);
        if (argument && !argument->out) action.SetArgumentValue(name, value);
    }
    std::string missing;
    if (!action.VerifyArguments(true, &missing)) return SoapFault(response, 500, 402, "Invalid Args");

    int result = OnAction(action, request, context);
    if (result != kResultSuccess) {
        // Gives the fault a code when OnAction failed without setting one; a code it did set is
        // kept.
        if (action.GetErrorCode() == 0) action.SetError(501, "Action Failed");
        TSM_LOG(Logger(), tsm::log::WARNING, "DeviceHost.cpp", "DeviceHost::ProcessHttpPostRequest",
                "Error while processing action %s: %d %s", action.GetName().c_str(), action.GetErrorCode(),
                action.GetErrorDescription().c_str());
        return SoapFault(response, 500, action.GetErrorCode(), action.GetErrorDescription());
    }
    // OnAction can succeed and still set an error: the fault then goes out with HTTP status 200
    // instead of 500.
    if (action.GetErrorCode() != 0)
        return SoapFault(response, 200, action.GetErrorCode(), action.GetErrorDescription());

    response.SetContentType(kXmlContentType);
    response.GetHeaders().SetIfAbsent("EXT", "");
    response.SetBody(BuildSoapResponse(action, service->GetServiceType()));
    // The values are in the body now: a large one (a Browse's DIDL) serves the next answer.
    action.GiveValuesTo(str::StringPool::Shared());
    return kResultSuccess;
}

// Default handling: an action without input arguments is answered from the service's state
// variables. Anything else, or a failure to fill the output, sets error 401, which
// ProcessHttpPostRequest sends as a fault with status 500.
int DeviceHost::OnAction(Action& action, const http::HttpRequest&, const http::HttpRequestContext&) {
    bool hasInput = std::any_of(action.GetArguments().begin(), action.GetArguments().end(),
                                [](const Action::Argument& argument) { return !argument.out; });
    if (!hasInput && action.SetArgumentsOutFromStateVariable() == kResultSuccess) return kResultSuccess;
    action.SetError(401, "Invalid Action");
    return kResultFailure;
}

}  // namespace tsm::upnp
