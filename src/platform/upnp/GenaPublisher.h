#pragma once
// The eventing side of a device host: subscriptions (SUBSCRIBE, renewal,
// UNSUBSCRIBE), the initial event of each subscription, and NOTIFY messages for
// changed evented variables, at most as often as each variable's moderation
// rate allows. One thread decides what goes out; each subscriber's events are
// sent by its own delivery, so no subscriber waits on another's callback.
//
// Event callbacks go only to the subscriber's own address (the peer of its
// connection): a CALLBACK elsewhere, even a neighbour on its network, would let
// anyone aim our notifications at a third party. A SUBSCRIBE naming no such
// callback gets 412 Precondition Failed.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"
#include "platform/upnp/GenaDelivery.h"

namespace tsm::upnp {

class Service;

class GenaPublisher {
public:
    static constexpr int kMaxSubscribers = 64;
    // One peer may not take every place: a renderer needs one per service. A peer
    // at its cap loses its least recently renewed subscription to a new one: a
    // control point that ended without UNSUBSCRIBE must not lock itself out.
    static constexpr int kMaxSubscribersPerPeer = 12;

    GenaPublisher() = default;
    ~GenaPublisher();
    GenaPublisher(const GenaPublisher&) = delete;
    GenaPublisher& operator=(const GenaPublisher&) = delete;

    void Start();
    void Stop();

    // Watches the service's evented variables.
    void AddService(Service* service);

    // SUBSCRIBE (new or renewal) and UNSUBSCRIBE on the service's event URL.
    int ProcessSubscriberRequest(Service& service, const http::HttpRequest& request,
                                 const http::HttpRequestContext& context, http::HttpResponse& response);

    int GetSubscriberCount(const Service* service) const;

    // Whether a CALLBACK URL may receive events of a subscriber who reached us
    // through context: an http URL whose host is the subscriber's own address.
    static bool IsAllowedCallback(const std::string& url, const http::HttpRequestContext& context);

private:
    using Clock = std::chrono::steady_clock;
    struct Subscriber {
        std::string sid;
        Service* service = nullptr;
        std::vector<std::string> callbacks;
        std::uint32_t seq = 0;
        Clock::time_point expiry;
        Clock::time_point renewed;  // subscribed or last renewed
        bool active = false;        // its initial event has gone out
        std::string peer;           // the address it subscribed from
        std::shared_ptr<GenaDelivery> delivery;
    };

    int Subscribe(Service& service, const http::HttpRequest& request, const http::HttpRequestContext& context,
                  http::HttpResponse& response);
    void Run();
    void Wake();
    // Under the lock: hands the event to the subscriber's delivery.
    void PostLocked(Subscriber& subscriber, std::string body);
    // Under the lock: removes the subscribers that match, closing their deliveries;
    // the threads are joined later, outside the lock.
    template <class Predicate>
    void RemoveLocked(Predicate predicate);

    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Running = false;
    bool m_Pending = false;
    std::thread m_Thread;
    std::vector<Service*> m_Services;
    std::vector<Subscriber> m_Subscribers;
    std::vector<std::shared_ptr<GenaDelivery>> m_Retired;
    // SIDs whose initial event is due, and from when: a subscriber that subscribes to
    // several services at once may take a moment to read the answer with its SID.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> m_InitialEvents;
};

}  // namespace tsm::upnp
