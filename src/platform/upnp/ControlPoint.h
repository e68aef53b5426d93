#pragma once
// A UPnP control point: finds root devices through searches and announcements,
// fetches their descriptions and SCPDs (with size caps, from the announcing
// host only), keeps them while their lease lasts, subscribes to services and
// turns event notifications into variables (unpacking "LastChange"), and sends
// actions, with the answer either awaited or handed to the listeners.
//
// Each peer address has a share of the device table (see DeviceTableShare);
// announced leases count for a day at most. A known device announced under
// another location moves there only once the description there carries its UDN
// and its old location no longer answers with it: anybody on the network can
// send an announcement in a device's name.
//
// Start() opens the event server (any address, a free port, 50 connections),
// starts the housekeeping task (every 5 s: leases and subscription renewals),
// follows announcements and, with a search target, searches every 50 s on every
// multicast- or broadcast-capable interface address.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/http/HttpRequestHandler.h"
#include "platform/upnp/CtrlPointListener.h"
#include "platform/upnp/DeviceTableShare.h"
#include "platform/upnp/SsdpListener.h"

namespace tsm::http {
class HttpServer;
}

namespace tsm::upnp {

class Action;
class DeviceData;
class Service;
class SsdpSearchTask;
class Task;
class TaskManager;

class ControlPoint : public SsdpPacketListener, public http::HttpRequestHandler {
public:
    explicit ControlPoint(std::string searchTarget = "upnp:rootdevice");
    ~ControlPoint() override;
    ControlPoint(const ControlPoint&) = delete;
    ControlPoint& operator=(const ControlPoint&) = delete;

    virtual int Start(SsdpListener& listener, TaskManager& tasks);
    virtual int Stop();
    bool IsStopped() const;

    void AddListener(CtrlPointListener* listener);
    void RemoveListener(CtrlPointListener* listener);

    // kResultInvalidState when stopped. One search task per interface address.
    virtual int Search(const std::string& target, int mx, int intervalMs, int delayMs);
    // A single search, without repeats.
    int Discover(const std::string& target = "upnp:rootdevice", int mx = 3);
    // The search task for one interface address, or null when none can be made.
    virtual std::shared_ptr<SsdpSearchTask> CreateSearchTask(const std::string& target, int mx, int intervalMs,
                                                             const std::string& interfaceAddress);

    // A device this program serves itself (its UUID): never fetched, never a device
    // found. The engine names its own devices to its control points.
    void IgnoreUUID(const std::string& uuid);

    std::vector<std::shared_ptr<DeviceData>> GetDevices() const;
    // A known device (root or embedded) by UUID; null when there is none.
    std::shared_ptr<DeviceData> FindDevice(const std::string& uuid) const;
    // Forgets a root device: listeners hear of it and of its embedded devices,
    // its subscriptions end. A later announcement makes it new again.
    void RemoveDevice(const std::shared_ptr<DeviceData>& device);

    // An action of the device's service of that type ("...:*" for any version); null when unknown.
    std::shared_ptr<Action> CreateAction(const std::shared_ptr<DeviceData>& device, const std::string& serviceType,
                                         const std::string& actionName);
    // Sends the action on a task; the answer goes to OnActionResponse of every listener.
    int InvokeAction(std::shared_ptr<Action> action, void* userData = nullptr);
    // Sends the action and waits for the answer: kResultSuccess, or a failure
    // with the action's error set (a fault, no answer, an unreadable answer).
    int InvokeActionSync(Action& action, int timeoutMs = 30000);

    int Subscribe(Service* service, bool cancel = false);
    bool IsSubscribed(const Service* service) const;

    unsigned short GetEventPort() const;
    const std::string& GetSearchTarget() const { return m_SearchTarget; }

    // From the search tasks.
    void OnSearchResponse(const SsdpMessage& message, const UdpDatagram& datagram, const std::string& localAddress);
    // Announcements from the SSDP listener.
    void OnSsdpPacket(const SsdpMessage& message, const UdpDatagram& datagram) override;
    // Event notifications on the event server.
    int SetupResponse(http::HttpRequest& request, const http::HttpRequestContext& context,
                      http::HttpResponse& response) override;

protected:
    TaskManager* GetTaskManager() const { return m_TaskManager; }
    int StartOwnTask(std::shared_ptr<Task> task, int delayMs = 0);

private:
    using Clock = std::chrono::steady_clock;
    struct Subscription {
        std::string sid;
        Service* service = nullptr;
        std::shared_ptr<DeviceData> root;
        std::string deviceHost;
        int timeoutSeconds = 0;
        Clock::time_point expiry;
    };
    // A device's announcement under another location, being checked or refused.
    struct MoveCheck {
        std::string location;
        bool running = false;
        Clock::time_point refusedUntil;
    };
    friend class CheckMoveTask;
    friend class FetchDeviceTask;
    friend class HouseKeepingTask;
    friend class InvokeActionTask;

    void OnDiscovery(const std::string& uuid, const std::string& location, int maxAge, const std::string& localAddress,
                     const std::string& sourceAddress);
    bool MayFetchFrom(const std::string& location, const std::string& localAddress,
                      const std::string& sourceAddress) const;
    void FetchDevice(const std::string& location, const std::string& localAddress, int maxAge,
                     const std::atomic<bool>* abort);
    void FetchEnded(const std::string& location);
    // Starts the check of a known root device's new location, unless one runs or
    // that location was refused a short while ago. Under m_Lock.
    void CheckMove(const std::shared_ptr<DeviceData>& device, const std::string& location,
                   const std::string& sourceAddress, int maxAge);
    void CheckMoveNow(const std::shared_ptr<DeviceData>& device, const std::string& from, const std::string& to,
                      int maxAge, const std::atomic<bool>* abort);
    // Whether the description at the location is that of the root device with the UUID.
    bool Describes(const std::string& location, const std::string& uuid, const std::atomic<bool>* abort) const;
    int SendAction(Action& action, int timeoutMs, const std::atomic<bool>* abort);
    void AddDevice(std::shared_ptr<DeviceData> root, const std::string& location);
    void HouseKeeping();
    std::shared_ptr<DeviceData> FindRootOf(const Service* service) const;
    int SendSubscribe(Subscription& subscription, bool renew);
    std::vector<CtrlPointListener*> Listeners() const;

    const std::string m_SearchTarget;
    mutable std::recursive_mutex m_Lock;
    bool m_Stopped = true;
    SsdpListener* m_SsdpListener = nullptr;
    TaskManager* m_TaskManager = nullptr;
    std::unique_ptr<http::HttpServer> m_EventServer;
    std::vector<CtrlPointListener*> m_Listeners;
    std::vector<std::shared_ptr<DeviceData>> m_Devices;
    DeviceTableShare m_Share;
    std::set<std::string> m_IgnoredUUIDs;
    std::vector<std::shared_ptr<Task>> m_Tasks;
    std::vector<Subscription> m_Subscriptions;
    std::map<std::string, MoveCheck> m_MoveChecks;  // by UUID
    // Held while a SUBSCRIBE is in flight, so that a NOTIFY that overtakes its
    // answer waits for the SID instead of being refused.
    std::mutex m_SubscribeLock;
};

}  // namespace tsm::upnp
