/*
 * Finds UPnP devices by SSDP, keeps a list of root devices with their leases, sends them actions
 * and receives their events. Announcements and search answers meet in OnDiscovery, which renews a
 * lease, starts a move check or starts a fetch; a fetched device reaches the list and the
 * listeners through AddDevice. Slow work runs in tasks that StartOwnTask records, so that Stop can
 * abort and await them. m_Lock guards the lists and is recursive; m_SubscribeLock covers a first
 * SUBSCRIBE until its SID is stored, and is taken before m_Lock where both are needed.
 */
#include "platform/upnp/ControlPoint.h"

#include <algorithm>
#include <atomic>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpServer.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/LogText.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/DeviceDescription.h"
#include "platform/upnp/GenaEvent.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/Soap.h"
#include "platform/upnp/SsdpSearchTask.h"
#include "platform/upnp/TaskManager.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/UpnpLog.h"

namespace tsm::upnp {

namespace {

// A lease longer than a day is taken as a day: a device that went away
// without a byebye must not stay listed for weeks.
constexpr int kMaxLeaseSeconds = 86400;
constexpr std::size_t kMaxSoapAnswerBytes = 4 * 1024 * 1024;
constexpr int kSearchIntervalMs = 50000;
// Also about the longest that an ended lease or a due renewal waits to be noticed, apart from the
// time a round itself takes.
constexpr int kHouseKeepingMs = 5000;
// A location refused as a device's new one while the device still answers at
// its old one is not checked again for this long.
constexpr int kRefusedMoveSeconds = 60;

// Peers on the local network answer fast; a stalled one must not hold a task for long.
http::HttpClientRequest PeerRequest(const std::string& method, const std::string& url) {
    http::HttpClientRequest request;
    request.method = method;
    request.url = url;
    request.allowHttps = false;
    request.connectTimeoutMs = 5000;
    request.timeoutMs = 10000;
    request.maxResponseBytes = kMaxDescriptionBytes;
    request.userAgent = UpnpConstants::Instance().GetDefaultUserAgent();
    return request;
}

// Appends a device before the ones embedded in it, so listeners hear of a parent before its
// children, both when devices come and when they go.
void CollectDevices(const std::shared_ptr<DeviceData>& device, std::vector<std::shared_ptr<DeviceData>>& all) {
    all.push_back(device);
    for (const auto& embedded : device->GetEmbeddedDevices()) CollectDevices(embedded, all);
}

std::shared_ptr<DeviceData> FindIn(const std::shared_ptr<DeviceData>& device, const std::string& uuid) {
    if (device->GetUUID() == uuid) return device;
    for (const auto& embedded : device->GetEmbeddedDevices()) {
        if (auto found = FindIn(embedded, uuid)) return found;
    }
    return nullptr;
}

// Compares addresses, not service ids. The pointer is not dereferenced, so asking about a service
// whose device has gone is allowed and gives false.
bool HoldsService(const DeviceData& device, const Service* service) {
    for (const auto& own : device.GetServices()) {
        if (own.get() == service) return true;
    }
    for (const auto& embedded : device.GetEmbeddedDevices()) {
        if (HoldsService(*embedded, service)) return true;
    }
    return false;
}

}  // namespace

class FetchDeviceTask : public Task {
public:
    FetchDeviceTask(ControlPoint& controlPoint, std::string location, std::string localAddress, int maxAge)
        : m_ControlPoint(controlPoint),
          m_Location(std::move(location)),
          m_LocalAddress(std::move(localAddress)),
          m_MaxAge(maxAge) {}

protected:
    void DoRun() override {
        m_ControlPoint.FetchDevice(m_Location, m_LocalAddress, m_MaxAge, GetAbortFlag());
        // Runs whatever FetchDevice came to, so that a failed fetch does not go on holding the
        // place reserved for its location.
        m_ControlPoint.FetchEnded(m_Location);
    }

private:
    ControlPoint& m_ControlPoint;
    std::string m_Location;
    std::string m_LocalAddress;
    int m_MaxAge;
};

// Shares ownership of the device, which may leave the list while the requests run. m_From is the
// device's address when the check began; CheckMoveNow compares it to see whether the device has
// moved since.
class CheckMoveTask : public Task {
public:
    CheckMoveTask(ControlPoint& controlPoint, std::shared_ptr<DeviceData> device, std::string from, std::string to,
                  int maxAge)
        : m_ControlPoint(controlPoint),
          m_Device(std::move(device)),
          m_From(std::move(from)),
          m_To(std::move(to)),
          m_MaxAge(maxAge) {}

protected:
    void DoRun() override { m_ControlPoint.CheckMoveNow(m_Device, m_From, m_To, m_MaxAge, GetAbortFlag()); }

private:
    ControlPoint& m_ControlPoint;
    std::shared_ptr<DeviceData> m_Device;
    std::string m_From;
    std::string m_To;
    int m_MaxAge;
};

class HouseKeepingTask : public Task {
public:
    explicit HouseKeepingTask(ControlPoint& controlPoint) : m_ControlPoint(controlPoint) {}

protected:
    // The wait comes first, so the first round runs 5000 ms after the start, and the loop ends as
    // soon as the wait reports an abort.
    void DoRun() override {
        while (!WaitForAbort(kHouseKeepingMs)) m_ControlPoint.HouseKeeping();
    }

private:
    ControlPoint& m_ControlPoint;
};

// Keeps the action alive until the last listener has its answer. A failed send is reported too,
// through the result code; userData is passed back untouched.
class InvokeActionTask : public Task {
public:
    InvokeActionTask(ControlPoint& controlPoint, std::shared_ptr<Action> action, void* userData)
        : m_ControlPoint(controlPoint), m_Action(std::move(action)), m_UserData(userData) {}

protected:
    void DoRun() override {
        int result = m_ControlPoint.SendAction(*m_Action, 30000, GetAbortFlag());
        for (CtrlPointListener* listener : m_ControlPoint.Listeners())
            listener->OnActionResponse(result, m_Action, m_UserData);
    }

private:
    ControlPoint& m_ControlPoint;
    std::shared_ptr<Action> m_Action;
    void* m_UserData;
};

ControlPoint::ControlPoint(std::string searchTarget) : m_SearchTarget(std::move(searchTarget)) {}

ControlPoint::~ControlPoint() { Stop(); }

bool ControlPoint::IsStopped() const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Stopped;
}

void ControlPoint::AddListener(CtrlPointListener* listener) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void ControlPoint::RemoveListener(CtrlPointListener* listener) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

std::vector<CtrlPointListener*> ControlPoint::Listeners() const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Listeners;
}

// The stopped check and the entry in m_Tasks happen under one hold of m_Lock. Stop() sets
// m_Stopped and takes the list under the same lock, so a task is either refused here or aborted
// and waited for there.
int ControlPoint::StartOwnTask(std::shared_ptr<Task> task, int delayMs) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Stopped || !m_TaskManager) return kResultInvalidState;
    m_Tasks.erase(std::remove_if(m_Tasks.begin(), m_Tasks.end(), [](const auto& t) { return t->IsDone(); }),
                  m_Tasks.end());
    int result = m_TaskManager->StartTask(task, delayMs);
    if (result == kResultSuccess) m_Tasks.push_back(std::move(task));
    return result;
}

// May be tried again after a failure: m_Stopped turns false only once the event server runs, and
// StartOwnTask and Search refuse to work before that.
int ControlPoint::Start(SsdpListener& listener, TaskManager& tasks) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (!m_Stopped) return kResultInvalidState;
        http::HttpServerConfig config;
        config.address = "0.0.0.0";
        // Port 0 lets the system pick a free port; SendSubscribe asks GetEventPort for it when it
        // builds the CALLBACK address.
        config.port = 0;
        config.maxConnections = 50;
        config.reuseAddress = false;
        config.serverText = UpnpConstants::Instance().GetServerText();
        m_EventServer = std::make_unique<http::HttpServer>(config);
        m_EventServer->AddHandler("/", this, true);
        int result = m_EventServer->Start();
        if (result != kResultSuccess) return result;
        m_TaskManager = &tasks;
        m_SsdpListener = &listener;
        m_Stopped = false;
    }
    StartOwnTask(std::make_shared<HouseKeepingTask>(*this));
    listener.AddListener(this);
    if (m_SearchTarget.empty()) return kResultSuccess;
    return Search(m_SearchTarget, 5, kSearchIntervalMs, 0);
}

// The order matters: mark as stopped, cut off announcements, end the tasks, unsubscribe, stop the
// event server, clear the lists. m_Lock is let go before the waiting, because running tasks need
// it to finish: FetchEnded, for one, takes it. Listeners get no OnDeviceRemoved for the devices
// cleared here.
int ControlPoint::Stop() {
    std::vector<std::shared_ptr<Task>> tasks;
    std::vector<Subscription> subscriptions;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (m_Stopped) return kResultSuccess;
        m_Stopped = true;
        tasks.swap(m_Tasks);
        // Once the list is empty, an incoming event finds no subscription and gets a 412, though
        // the server is still up.
        subscriptions.swap(m_Subscriptions);
    }
    if (m_SsdpListener) m_SsdpListener->RemoveListener(this);
    // All are aborted before the first wait, so that they wind down together; the 30000 ms limit
    // holds for each wait, not for the sum.
    for (const auto& task : tasks) task->Abort();
    for (const auto& task : tasks) task->WaitUntilDone(30000);
    // Tell the devices we are gone rather than leave them sending into the void.
    for (const Subscription& subscription : subscriptions) {
        http::HttpClientRequest request = PeerRequest("UNSUBSCRIBE", subscription.service->GetEventSubURL());
        request.timeoutMs = 2000;
        request.headers.Add("SID", subscription.sid);
        http::HttpClientResponse response;
        http::HttpClient::Send(request, response);
    }
    if (m_EventServer) m_EventServer->Stop();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Devices.clear();
    m_Share.Clear();
    m_MoveChecks.clear();
    return kResultSuccess;
}

unsigned short ControlPoint::GetEventPort() const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_EventServer ? m_EventServer->GetPort() : 0;
}

// Starts one search task per address of each usable interface. Success means only that the control
// point is running: an address whose socket can't be bound, or whose task can't start, is passed
// over, and there may be no usable address at all.
int ControlPoint::Search(const std::string& target, int mx, int intervalMs, int delayMs) {
    if (IsStopped()) {
        TSM_LOG(Logger(), tsm::log::WARNING, "ControlPoint.cpp", "ControlPoint::Search",
                "Search on a stopped control point");
        return kResultInvalidState;
    }
    for (const NetworkInterface& networkInterface : ListNetworkInterfaces(true)) {
        if (!networkInterface.IsMulticast() && !networkInterface.IsBroadcast()) continue;
        if (networkInterface.IsPointToPoint()) continue;
        for (const NetworkAddress& address : networkInterface.addresses) {
            std::shared_ptr<SsdpSearchTask> task = CreateSearchTask(target, mx, intervalMs, address.address);
            if (task) StartOwnTask(task, delayMs);
        }
    }
    return kResultSuccess;
}

int ControlPoint::Discover(const std::string& target, int mx) { return Search(target, mx, 0, 0); }

std::shared_ptr<SsdpSearchTask> ControlPoint::CreateSearchTask(const std::string& target, int mx, int intervalMs,
                                                               const std::string& interfaceAddress) {
    if (mx < 1) mx = 1;
    std::unique_ptr<UdpSocket> socket = SsdpSearchTask::CreateSearchSocket(interfaceAddress);
    if (!socket) {
        TSM_LOG(Logger(), tsm::log::SEVERE, "ControlPoint.cpp", "ControlPoint::CreateSearchTask",
                "Couldn't bind socket for Search Task");
        return nullptr;
    }
    // Only a positive interval is raised to the floor: 1000 becomes 5000 and 50000 stays, while
    // the 0 that Discover passes stays 0.
    if (intervalMs > 0 && intervalMs < 5000) intervalMs = 5000;
    std::string request = BuildSsdpSearchRequest(target, mx, UpnpConstants::Instance().GetDefaultUserAgent());
    return std::make_shared<SsdpSearchTask>(*this, std::move(socket), std::move(request), mx, intervalMs,
                                            interfaceAddress);
}

void ControlPoint::OnSearchResponse(const SsdpMessage& message, const UdpDatagram& datagram,
                                    const std::string& localAddress) {
    if (message.GetStatusCode() != 200) return;
    OnDiscovery(message.GetUuid(), message.Get("LOCATION"), message.GetMaxAge(1800), localAddress,
                datagram.sourceAddress);
}

void ControlPoint::OnSsdpPacket(const SsdpMessage& message, const UdpDatagram& datagram) {
    if (message.GetKind() != SsdpMessage::Kind::kNotify) return;
    std::string nts = message.Get("NTS");
    std::string uuid = message.GetUuid();
    if (uuid.empty()) return;
    if (nts == "ssdp:byebye") {
        std::shared_ptr<DeviceData> root;
        {
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            for (const auto& device : m_Devices) {
                // Only root uuids are compared, so a byebye for an embedded device changes
                // nothing; the tree goes when its root says goodbye or its lease ends.
                if (device->GetUUID() == uuid) root = device;
            }
        }
        if (root) RemoveDevice(root);
        return;
    }
    if (nts == "ssdp:alive")
        OnDiscovery(uuid, message.Get("LOCATION"), message.GetMaxAge(1800), datagram.localAddress,
                    datagram.sourceAddress);
}

// The host has to be an IPv4 address. It passes at once when it equals the sender; otherwise both
// host and sender must lie in the subnet of the local address the message came in on. A sender may
// thus announce a neighbour on our network, but not a third host beyond it.
bool ControlPoint::MayFetchFrom(const std::string& location, const std::string& localAddress,
                                const std::string& sourceAddress) const {
    // Fetch only from the announcing host or its own network: an announcement
    // must not turn us into a client of any address it names.
    http::HttpUrl url(location);
    unsigned ignored = 0;
    bool allowed = url.IsValid() && url.GetScheme() == "http" && http::ParseIPv4(url.GetHost(), ignored);
    if (allowed && url.GetHost() != sourceAddress) {
        NetworkInterface networkInterface;
        NetworkAddress entry;
        allowed = FindInterfaceOfAddress(localAddress, networkInterface, entry) &&
                  IsInSubnet(url.GetHost(), entry.address, entry.netmask) &&
                  IsInSubnet(sourceAddress, entry.address, entry.netmask);
    }
    return allowed;
}

// Works on later announcements only: a device already listed stays, but OnDiscovery now returns
// before renewing it, so it goes when its lease ends.
void ControlPoint::IgnoreUUID(const std::string& uuid) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_IgnoredUUIDs.insert(uuid);
}

// One device leads here many times, as UPnP announces the root, the embedded devices and the
// services one by one. It does no network work itself and holds m_Lock throughout, so of two
// announcements of a new location the second sees the reservation made by the first.
void ControlPoint::OnDiscovery(const std::string& uuid, const std::string& location, int maxAge,
                               const std::string& localAddress, const std::string& sourceAddress) {
    if (uuid.empty() || location.empty()) return;
    maxAge = std::clamp(maxAge, 0, kMaxLeaseSeconds);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Stopped || m_IgnoredUUIDs.count(uuid)) return;
    for (const auto& device : m_Devices) {
        if (!FindIn(device, uuid)) continue;
        // An embedded device's uuid, or the root at its known address, renews the lease of the
        // whole tree, which is kept at the root. Only the root's own uuid with another location
        // can mean a move.
        if (device->GetUUID() != uuid || device->GetDescriptionUrl() == location) {
            device->SetLeaseTime(maxAge);
            return;
        }
        // Back under another address (restarted without saying byebye), or
        // somebody else using its name: only the check tells.
        if (MayFetchFrom(location, localAddress, sourceAddress)) CheckMove(device, location, sourceAddress, maxAge);
        return;
    }
    if (m_Share.IsFetching(location)) return;
    if (!MayFetchFrom(location, localAddress, sourceAddress)) {
        TSM_LOG(Logger(), tsm::log::WARNING, "ControlPoint.cpp", "ControlPoint::OnDiscovery",
                "Ignored device %s from %s at %s", EscapeLogText(uuid).c_str(), sourceAddress.c_str(),
                EscapeLogText(location).c_str());
        return;
    }
    // Each place reserved here has to be given back or kept: by Release below when no task starts,
    // by Keep in AddDevice, or by FetchEnded.
    if (!m_Share.Reserve(sourceAddress, location)) {
        TSM_LOG(Logger(), tsm::log::FINE, "ControlPoint.cpp", "ControlPoint::OnDiscovery",
                "No place for device %s from %s", EscapeLogText(uuid).c_str(), sourceAddress.c_str());
        return;
    }
    if (StartOwnTask(std::make_shared<FetchDeviceTask>(*this, location, localAddress, maxAge)) != kResultSuccess)
        m_Share.Release(location);
}

// Needs m_Lock held by the caller, as OnDiscovery does: the entry is written after the task has
// started, and the lock keeps CheckMoveNow from reading it too early. One check per device runs at
// a time. A refusal holds back the same location only, so a move to yet another one is looked at
// straight away.
void ControlPoint::CheckMove(const std::shared_ptr<DeviceData>& device, const std::string& location,
                             const std::string& sourceAddress, int maxAge) {
    MoveCheck& check = m_MoveChecks[device->GetUUID()];
    const auto now = Clock::now();
    if (check.running || (check.location == location && now < check.refusedUntil)) return;
    // A check fetches from the announcing address: it takes a place of that address's share.
    if (!m_Share.Reserve(sourceAddress, location)) return;
    auto task = std::make_shared<CheckMoveTask>(*this, device, device->GetDescriptionUrl(), location, maxAge);
    if (StartOwnTask(task) != kResultSuccess) {
        m_Share.Release(location);
        return;
    }
    check = MoveCheck{location, true, now};
}

// False covers every doubt: no answer, an abort, a status other than 200, a description that does
// not parse, another root uuid. The parsed tree serves for the uuid and is then dropped.
bool ControlPoint::Describes(const std::string& location, const std::string& uuid,
                             const std::atomic<bool>* abort) const {
    http::HttpClientResponse response;
    std::shared_ptr<DeviceData> root;
    return http::HttpClient::Send(PeerRequest("GET", location), response, abort) == kResultSuccess &&
           response.statusCode == 200 && ParseDeviceDescription(response.body, location, root) == kResultSuccess &&
           root->GetUUID() == uuid;
}

// Sends its requests without m_Lock and takes it only to judge the answers, so what held at the
// start may have changed by then. Every path either releases the place reserved for `to` or turns
// it into the device's kept one.
void ControlPoint::CheckMoveNow(const std::shared_ptr<DeviceData>& device, const std::string& from,
                                const std::string& to, int maxAge, const std::atomic<bool>* abort) {
    const std::string uuid = device->GetUUID();
    // The device itself answers at its new location, and no longer at its old one.
    const bool there = Describes(to, uuid, abort);
    const bool stillHere = there && Describes(from, uuid, abort);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto check = m_MoveChecks.find(uuid);
    const bool known = std::find(m_Devices.begin(), m_Devices.end(), device) != m_Devices.end();
    // Stop() sets m_Stopped before it aborts the tasks, so a second request cut short by it, which
    // looks like silence at the old address, ends here and not in a move. A device that left and
    // came back is a new object with the same uuid, which the search by pointer tells apart.
    if (m_Stopped || check == m_MoveChecks.end() || !known || device->GetDescriptionUrl() != from) {
        // The device left meanwhile; a check of its return is another one's (its location's place is this one's).
        if (check != m_MoveChecks.end() && check->second.location == to) check->second.running = false;
        m_Share.Release(to);
        return;
    }
    if (!there || stillHere) {
        if (stillHere) {
            TSM_LOG(Logger(), tsm::log::WARNING, "ControlPoint.cpp", "ControlPoint::CheckMoveNow",
                    "%s announced at %s but still answers at %s: not moved", EscapeLogText(uuid).c_str(),
                    EscapeLogText(to).c_str(), EscapeLogText(from).c_str());
        } else if (!abort->load()) {
            // An abort also makes `there` false, but that says nothing about the address, so only
            // a completed check is logged.
            TSM_LOG(Logger(), tsm::log::WARNING, "ControlPoint.cpp", "ControlPoint::CheckMoveNow",
                    "%s announced at %s, whose description is not that device's: not moved",
                    EscapeLogText(uuid).c_str(), EscapeLogText(to).c_str());
        }
        m_Share.Release(to);
        // After a location failed to prove itself refusedUntil stays as it was, so its next
        // announcement is checked again.
        check->second.running = false;
        // Each check asks the device at its old location: a location that names it
        // there while it lives on is not checked again at the pace of announcements.
        if (stillHere) check->second.refusedUntil = Clock::now() + std::chrono::seconds(kRefusedMoveSeconds);
        return;
    }
    // The device is the one we know, so it moves there as it is, without telling
    // every listener it left and came back.
    TSM_LOG(Logger(), tsm::log::INFO, "ControlPoint.cpp", "ControlPoint::CheckMoveNow", "%s moved to %s",
            EscapeLogText(uuid).c_str(), EscapeLogText(to).c_str());
    m_MoveChecks.erase(check);
    device->MoveTo(to);
    device->SetLeaseTime(maxAge);
    m_Share.Remove(uuid);
    m_Share.Keep(to, uuid);
    const std::string host = http::HttpUrl(to).GetHost();
    // SetupResponse accepts events only from deviceHost; without this, events from the new address
    // would be answered with 412.
    for (Subscription& subscription : m_Subscriptions) {
        if (subscription.root == device) subscription.deviceHost = host;
    }
}

void ControlPoint::FetchEnded(const std::string& location) {
    // Kept devices moved out of the fetches already; anything else frees its place.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Share.Release(location);
}

// Builds the whole tree before anyone else can see it, so no lock is needed until AddDevice. The
// description is required, while a service whose SCPD is missing or unusable is only logged and
// the device is still added.
void ControlPoint::FetchDevice(const std::string& location, const std::string& localAddress, int maxAge,
                               const std::atomic<bool>* abort) {
    std::shared_ptr<DeviceData> root;
    http::HttpClientResponse response;
    int result = http::HttpClient::Send(PeerRequest("GET", location), response, abort);
    if (result == kResultSuccess && response.statusCode == 200)
        result = ParseDeviceDescription(response.body, location, root);
    else if (result == kResultSuccess)
        result = kResultFailure;
    if (result != kResultSuccess) {
        TSM_LOG(Logger(), tsm::log::WARNING, "ControlPoint.cpp", "ControlPoint::FetchDevice",
                "No description from %s (%d %s)", location.c_str(), response.statusCode, response.error.c_str());
    } else {
        std::vector<std::shared_ptr<DeviceData>> all;
        CollectDevices(root, all);
        for (const auto& device : all) {
            // SendSubscribe later builds the CALLBACK address from this, so it has to be one the
            // device can reach.
            device->SetLocalIP(localAddress);
            for (const auto& service : device->GetServices()) {
                http::HttpClientResponse scpd;
                if (abort->load()) break;
                if (http::HttpClient::Send(PeerRequest("GET", service->GetSCPDURL()), scpd, abort) != kResultSuccess ||
                    scpd.statusCode != 200 || service->SetSCPDXML(scpd.body) != kResultSuccess) {
                    TSM_LOG(Logger(), tsm::log::WARNING, "ControlPoint.cpp", "ControlPoint::FetchDevice",
                            "No usable SCPD for %s of %s", service->GetServiceID().c_str(), device->GetUUID().c_str());
                }
            }
        }
        root->SetLeaseTime(maxAge);
        AddDevice(root, location);
    }
}

void ControlPoint::AddDevice(std::shared_ptr<DeviceData> root, const std::string& location) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (m_Stopped) return;
        for (const auto& device : m_Devices) {
            // Reservations go by location, so one device can be fetched from two locations at
            // once. The first to get here wins, and FetchEnded frees the other's place.
            if (device->GetUUID() == root->GetUUID()) return;
        }
        m_Devices.push_back(root);
        m_Share.Keep(location, root->GetUUID());
    }
    TSM_LOG(Logger(), tsm::log::INFO, "ControlPoint.cpp", "ControlPoint::AddDevice", "Found %s (%s) at %s",
            EscapeLogText(root->GetFriendlyName()).c_str(), EscapeLogText(root->GetUUID()).c_str(),
            EscapeLogText(root->GetDescriptionUrl()).c_str());
    std::vector<std::shared_ptr<DeviceData>> all;
    CollectDevices(root, all);
    // Called without m_Lock, unlike in RemoveDevice, so a slow listener does not hold up other
    // threads. The device is already listed when they hear of it.
    for (CtrlPointListener* listener : Listeners()) {
        for (const auto& device : all) listener->OnDeviceAdded(device);
    }
}

// Listeners are told before the device leaves the list and with m_Lock held, so FindDevice still
// finds it from inside the callback; other threads that need the lock wait meanwhile. A device
// that is no listed root, or has already gone, is passed over, so a byebye and an ended lease may
// both ask for it. Its subscriptions are dropped without an UNSUBSCRIBE.
void ControlPoint::RemoveDevice(const std::shared_ptr<DeviceData>& device) {
    if (!device) return;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto found = std::find(m_Devices.begin(), m_Devices.end(), device);
    if (found == m_Devices.end()) return;
    std::shared_ptr<DeviceData> root = *found;
    std::vector<std::shared_ptr<DeviceData>> all;
    CollectDevices(root, all);
    for (CtrlPointListener* listener : m_Listeners) {
        for (const auto& each : all) listener->OnDeviceRemoved(each);
    }
    m_Devices.erase(std::find(m_Devices.begin(), m_Devices.end(), root));
    m_Share.Remove(root->GetUUID());
    m_MoveChecks.erase(root->GetUUID());
    m_Subscriptions.erase(std::remove_if(m_Subscriptions.begin(), m_Subscriptions.end(),
                                         [&](const Subscription& s) { return s.root == root; }),
                          m_Subscriptions.end());
}

std::vector<std::shared_ptr<DeviceData>> ControlPoint::GetDevices() const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Devices;
}

std::shared_ptr<DeviceData> ControlPoint::FindDevice(const std::string& uuid) const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (const auto& device : m_Devices) {
        if (auto found = FindIn(device, uuid)) return found;
    }
    return nullptr;
}

std::shared_ptr<DeviceData> ControlPoint::FindRootOf(const Service* service) const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (const auto& device : m_Devices) {
        if (HoldsService(*device, service)) return device;
    }
    return nullptr;
}

std::shared_ptr<Action> ControlPoint::CreateAction(const std::shared_ptr<DeviceData>& device,
                                                   const std::string& serviceType, const std::string& actionName) {
    if (!device) return nullptr;
    Service* service = device->FindServiceByType(serviceType);
    if (!service) return nullptr;
    const ActionDesc* desc = service->FindActionDesc(actionName);
    if (!desc) return nullptr;
    // The action holds the listed root, which owns the embedded devices and so keeps the raw
    // service pointer valid while the action is in flight.
    return std::make_shared<Action>(*desc, service, FindRootOf(service));
}

// The result says only whether the task was started; the outcome of the action comes later through
// OnActionResponse, on the task's thread.
int ControlPoint::InvokeAction(std::shared_ptr<Action> action, void* userData) {
    if (!action) return kResultInvalidParameters;
    return StartOwnTask(std::make_shared<InvokeActionTask>(*this, std::move(action), userData));
}

// Blocks the caller and tells no listener. It passes no abort flag, so Stop() does not cut it
// short.
int ControlPoint::InvokeActionSync(Action& action, int timeoutMs) { return SendAction(action, timeoutMs, nullptr); }

// A transport failure is reported twice, as the result and as error 501 on the action, so a caller
// who looks only at the action sees it too. The HTTP status is not looked at: UPnP sends its error
// codes in a SOAP fault with status 500, so the body goes to ParseSoapResponse either way.
int ControlPoint::SendAction(Action& action, int timeoutMs, const std::atomic<bool>* abort) {
    Service* service = action.GetService();
    if (!service) return kResultInvalidParameters;
    http::HttpClientRequest request = PeerRequest("POST", service->GetControlURL());
    request.timeoutMs = timeoutMs;
    request.maxResponseBytes = kMaxSoapAnswerBytes;
    request.headers.Add("Content-Type", "text/xml; charset=\"utf-8\"");
    request.headers.Add("SOAPACTION", "\"" + service->GetServiceType() + "#" + action.GetName() + "\"");
    request.body = BuildSoapRequest(action, service->GetServiceType());
    http::HttpClientResponse response;
    int result = http::HttpClient::Send(request, response, abort);
    if (result != kResultSuccess) {
        action.SetError(501, "Action Failed");
        TSM_LOG(Logger(), tsm::log::WARNING, "ControlPoint.cpp", "ControlPoint::InvokeActionSync", "%s to %s: %s",
                action.GetName().c_str(), service->GetControlURL().c_str(), response.error.c_str());
        return result;
    }
    return ParseSoapResponse(response.body, action);
}

bool ControlPoint::IsSubscribed(const Service* service) const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return std::any_of(m_Subscriptions.begin(), m_Subscriptions.end(),
                       [service](const Subscription& s) { return s.service == service; });
}

// Makes or renews a subscription, which GENA tells apart by the headers: a first request carries
// CALLBACK and NT, a renewal the SID instead. It waits on the network, so callers do not hold
// m_Lock. The subscription is written to only on success.
int ControlPoint::SendSubscribe(Subscription& subscription, bool renew) {
    Service* service = subscription.service;
    http::HttpClientRequest request = PeerRequest("SUBSCRIBE", service->GetEventSubURL());
    if (renew) {
        request.headers.Add("SID", subscription.sid);
    } else {
        DeviceData* device = subscription.root.get();
        // The service id is encoded because a > in it would end the address inside its angle
        // brackets. SetupResponse matches events by SID, not by this path.
        std::string callback = "http://" + device->GetLocalIP() + ":" + std::to_string(GetEventPort()) + "/" +
                               device->GetUUID() + "/" + http::PercentEncode(service->GetServiceID(), " <>/?#");
        request.headers.Add("CALLBACK", "<" + callback + ">");
        request.headers.Add("NT", "upnp:event");
    }
    int lease = UpnpConstants::Instance().GetDefaultSubscriptionLease();
    request.headers.Add("TIMEOUT", "Second-" + std::to_string(lease));
    http::HttpClientResponse response;
    int result = http::HttpClient::Send(request, response);
    if (result != kResultSuccess || response.statusCode != 200) {
        TSM_LOG(Logger(), tsm::log::WARNING, "ControlPoint.cpp", "ControlPoint::SendSubscribe",
                "Subscription to %s refused (%d %s)", service->GetEventSubURL().c_str(), response.statusCode,
                response.error.c_str());
        return result == kResultSuccess ? kResultFailure : result;
    }
    std::string sid = response.headers.Get("SID");
    // Without a SID the subscription could be neither renewed nor cancelled, nor its events
    // matched.
    if (sid.empty()) return kResultFailure;
    subscription.sid = sid;
    subscription.timeoutSeconds = ParseGenaTimeout(response.headers.Get("TIMEOUT"), lease, 86400);
    subscription.expiry = Clock::now() + std::chrono::seconds(subscription.timeoutSeconds);
    return kResultSuccess;
}

// Cancelling removes the entry first, so events are no longer accepted even when the UNSUBSCRIBE
// fails, and returns what that request came to.
int ControlPoint::Subscribe(Service* service, bool cancel) {
    if (!service || service->GetEventSubURL().empty()) return kResultInvalidParameters;
    std::shared_ptr<DeviceData> root = FindRootOf(service);
    if (!root || IsStopped()) return kResultNoSuchItem;
    if (cancel) {
        Subscription removed;
        {
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            auto found = std::find_if(m_Subscriptions.begin(), m_Subscriptions.end(),
                                      [service](const Subscription& s) { return s.service == service; });
            if (found == m_Subscriptions.end()) return kResultNoSuchItem;
            removed = *found;
            m_Subscriptions.erase(found);
        }
        http::HttpClientRequest request = PeerRequest("UNSUBSCRIBE", service->GetEventSubURL());
        request.headers.Add("SID", removed.sid);
        http::HttpClientResponse response;
        return http::HttpClient::Send(request, response);
    }
    // Held until the new entry is in the list. A device may send its first event before the answer
    // with the SID has been read; SetupResponse then waits on this lock and looks again. New
    // subscriptions therefore go one at a time.
    std::lock_guard<std::mutex> inFlight(m_SubscribeLock);
    Subscription subscription;
    subscription.service = service;
    subscription.root = root;
    subscription.deviceHost = http::HttpUrl(service->GetEventSubURL()).GetHost();
    int result = SendSubscribe(subscription, false);
    if (result != kResultSuccess) return result;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Subscriptions.push_back(std::move(subscription));
    return kResultSuccess;
}

// Picks what is due under the lock, then works on copies without it, because renewing waits on the
// network. Each copy holds its root, so the service pointer stays valid even if the device is
// removed in between.
void ControlPoint::HouseKeeping() {
    std::vector<std::shared_ptr<DeviceData>> expired;
    std::vector<Subscription> renewals;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        for (const auto& device : m_Devices) {
            if (device->IsExpired()) expired.push_back(device);
        }
        auto now = Clock::now();
        for (const Subscription& subscription : m_Subscriptions) {
            // Renew when a quarter of the lease (at least 30 s) is left.
            auto margin = std::chrono::seconds(std::max(30, subscription.timeoutSeconds / 4));
            // A lease of 1800 s is renewed with less than 450 s left; a quarter of 100 s is 25 s,
            // so there the minimum of 30 s applies.
            if (subscription.expiry - now < margin) renewals.push_back(subscription);
        }
    }
    for (const auto& device : expired) {
        TSM_LOG(Logger(), tsm::log::INFO, "ControlPoint.cpp", "ControlPoint::HouseKeeping", "Lease of %s ended",
                device->GetUUID().c_str());
        RemoveDevice(device);
    }
    for (Subscription& subscription : renewals) {
        int result = SendSubscribe(subscription, true);
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // Looked up again, as the list was free to change during the request: an entry cancelled
        // or dropped meanwhile is not brought back. A failed renewal drops the subscription.
        for (auto it = m_Subscriptions.begin(); it != m_Subscriptions.end(); ++it) {
            if (it->sid != subscription.sid) continue;
            if (result == kResultSuccess)
                *it = subscription;
            else
                m_Subscriptions.erase(it);
            break;
        }
    }
}

// Takes the events that devices send to the CALLBACK address. A refusal sets a status and returns
// kResultSuccess, as the request has been dealt with; kResultFailure is for methods other than
// NOTIFY.
int ControlPoint::SetupResponse(http::HttpRequest& request, const http::HttpRequestContext& context,
                                http::HttpResponse& response) {
    if (!request.IsMethod("NOTIFY")) return kResultFailure;
    const http::HttpHeaders& headers = request.GetHeaders();
    if (!str::EqualsNoCase(headers.Get("NT"), "upnp:event") ||
        !str::EqualsNoCase(headers.Get("NTS"), "upnp:propchange")) {
        response.SetStatus(400, "Bad Request");
        return kResultSuccess;
    }
    const std::string sid = headers.Get("SID");
    // Copies the entry out under m_Lock; the root in the copy keeps the service alive for the rest
    // of the request.
    auto find = [&](Subscription& found) {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        for (const Subscription& subscription : m_Subscriptions) {
            if (subscription.sid == sid) {
                found = subscription;
                return true;
            }
        }
        return false;
    };
    Subscription subscription;
    bool known = !sid.empty() && find(subscription);
    if (!known && !sid.empty()) {
        // The answer to our SUBSCRIBE may still be on its way.
        std::lock_guard<std::mutex> inFlight(m_SubscribeLock);
        // m_Lock is taken only now, inside m_SubscribeLock, in the same order as in Subscribe.
        // Holding it while waiting would deadlock, since Subscribe needs it to store the entry.
        known = find(subscription);
    }
    if (!known || context.remoteAddress != subscription.deviceHost) {
        TSM_LOG(Logger(), tsm::log::FINE, "ControlPoint.cpp", "ControlPoint::SetupResponse",
                "Refused an event for %s from %s", sid.c_str(), context.remoteAddress.c_str());
        response.SetStatus(412, "Precondition Failed");
        return kResultSuccess;
    }
    std::vector<StateVariable> variables;
    if (!ParsePropertySet(request.GetBody(), variables)) {
        response.SetStatus(400, "Bad Request");
        return kResultSuccess;
    }
    std::vector<StateVariable> unpacked;
    // Unpacked values are gathered aside and appended after the loop, since growing `variables`
    // while walking it would invalidate the iteration. LastChange itself stays: if it unpacks to
    // two variables, listeners get three.
    for (const StateVariable& variable : variables) {
        if (variable.name == "LastChange") UnpackLastChange(variable.value, unpacked);
    }
    variables.insert(variables.end(), unpacked.begin(), unpacked.end());
    // Stored before the listeners are called, so that the service already has the new values when
    // they hear of them.
    for (const StateVariable& variable : variables)
        subscription.service->SetStateVariable(variable.name, variable.value, true);
    for (CtrlPointListener* listener : Listeners()) listener->OnEventNotify(subscription.service, variables);
    return kResultSuccess;
}

}  // namespace tsm::upnp
