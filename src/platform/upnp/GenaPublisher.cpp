/*
 * Keeps the list of event subscribers and feeds them from one thread. Requests add, renew or
 * remove entries under m_Lock; Run() wakes for changes, due initial events or expiries, builds the
 * XML bodies and posts them to each subscriber's GenaDelivery, which does the network work.
 * Removed deliveries pass through m_Retired, because destroying one joins its thread and that must
 * happen without m_Lock. Services are held as plain pointers and must outlive their use here.
 */
#include "platform/upnp/GenaPublisher.h"

#include <algorithm>

#include "platform/http/HttpResult.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/GenaEvent.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/UpnpLog.h"
#include "platform/upnp/Uuid.h"

namespace tsm::upnp {

namespace {

// Time a subscriber gets to read the answer with its SID before the first event.
constexpr std::chrono::milliseconds kInitialEventDelay{200};

constexpr std::size_t kMaxCallbacks = 4;
constexpr std::size_t kMaxCallbackLength = 512;

// "<http://a/b><http://c/d>" -> the URLs.
std::vector<std::string> ParseCallbacks(const std::string& header) {
    std::vector<std::string> urls;
    std::size_t at = 0;
    while (urls.size() < kMaxCallbacks) {
        std::size_t open = header.find('<', at);
        if (open == std::string::npos) break;
        std::size_t close = header.find('>', open);
        if (close == std::string::npos) break;
        std::string url = header.substr(open + 1, close - open - 1);
        if (!url.empty() && url.size() <= kMaxCallbackLength) urls.push_back(url);
        at = close + 1;
    }
    return urls;
}

int ParseTimeout(const std::string& header) {
    int lease = UpnpConstants::Instance().GetDefaultSubscriptionLease();
    // The default lease is both fallback and upper limit: a subscriber can ask for less time but
    // not for more.
    return ParseGenaTimeout(header, lease, lease);
}

// SEQ 0 is reserved for the initial event, so the counter wraps from its highest value to 1.
std::uint32_t NextSeq(std::uint32_t seq) { return seq == 0xFFFFFFFFu ? 1 : seq + 1; }

}  // namespace

GenaPublisher::~GenaPublisher() { Stop(); }

template <class Predicate>
void GenaPublisher::RemoveLocked(Predicate predicate) {
    // remove_if tests each element at its original place, before anything is moved there, so
    // predicates may compare addresses. The delivery is moved out first, as the element is about
    // to be overwritten or erased.
    auto end = std::remove_if(m_Subscribers.begin(), m_Subscribers.end(), [&](Subscriber& subscriber) {
        if (!predicate(subscriber)) return false;
        if (subscriber.delivery) {
            subscriber.delivery->Close();
            m_Retired.push_back(std::move(subscriber.delivery));
        }
        return true;
    });
    m_Subscribers.erase(end, m_Subscribers.end());
    if (!m_Retired.empty()) m_Wake.notify_all();
}

void GenaPublisher::PostLocked(Subscriber& subscriber, std::string body) {
    // Created at the first event, so a subscription that never gets that far costs no thread.
    if (!subscriber.delivery) subscriber.delivery = std::make_shared<GenaDelivery>();
    subscriber.delivery->Post({subscriber.callbacks, subscriber.sid, subscriber.seq, std::move(body)});
    subscriber.seq = NextSeq(subscriber.seq);
}

void GenaPublisher::Start() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Running) return;
    // Set before the thread exists, since Run() returns at once when it finds the flag false.
    m_Running = true;
    m_Thread = std::thread(&GenaPublisher::Run, this);
}

void GenaPublisher::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Running) return;
        m_Running = false;
    }
    m_Wake.notify_all();
    // Joined without the lock, which Run() needs in order to see the flag and leave. Afterwards
    // nothing else posts events, and the subscribers can be cleared.
    if (m_Thread.joinable()) m_Thread.join();
    std::vector<std::shared_ptr<GenaDelivery>> retired;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Sends under way are aborted, not waited out.
        RemoveLocked([](const Subscriber&) { return true; });
        m_InitialEvents.clear();
        retired.swap(m_Retired);
    }
    // Joins the delivery threads, now that the lock is released. The services stay registered, so
    // a later Start() serves them again.
    retired.clear();
}

void GenaPublisher::AddService(Service* service) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (std::find(m_Services.begin(), m_Services.end(), service) != m_Services.end()) return;
        m_Services.push_back(service);
    }
    // Registered after the lock is released, because the observer ends in Wake(), which takes the
    // same lock. A service added twice has already returned above.
    service->SetChangeObserver([this] { Wake(); });
}

void GenaPublisher::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Pending = true;
    }
    m_Wake.notify_all();
}

int GenaPublisher::GetSubscriberCount(const Service* service) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return static_cast<int>(std::count_if(m_Subscribers.begin(), m_Subscribers.end(),
                                          [service](const Subscriber& s) { return s.service == service; }));
}

bool GenaPublisher::IsAllowedCallback(const std::string& url, const http::HttpRequestContext& context) {
    http::HttpUrl parsed(url);
    // The host is compared as text with the peer's address; a host name is not looked up, so it
    // does not match a numeric address.
    return parsed.IsValid() && parsed.GetScheme() == "http" && parsed.GetHost() == context.remoteAddress;
}

int GenaPublisher::ProcessSubscriberRequest(Service& service, const http::HttpRequest& request,
                                            const http::HttpRequestContext& context, http::HttpResponse& response) {
    const http::HttpHeaders& headers = request.GetHeaders();
    std::string sid = headers.Get("SID");
    bool unsubscribe = request.IsMethod("UNSUBSCRIBE");
    // Failure means only that the method is not one of eventing. Refused subscriptions return
    // success, with the refusal in the response's status.
    if (!unsubscribe && !request.IsMethod("SUBSCRIBE")) return kResultFailure;
    if (sid.empty()) {
        if (unsubscribe) {
            response.SetStatus(412, "Precondition Failed");
            return kResultSuccess;
        }
        return Subscribe(service, request, context, response);
    }
    // Renewals and cancellations name their subscription and nothing else.
    if (headers.Has("CALLBACK") || headers.Has("NT")) {
        response.SetStatus(400, "Bad Request");
        return kResultSuccess;
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    auto found = std::find_if(m_Subscribers.begin(), m_Subscribers.end(),
                              [&](const Subscriber& s) { return s.sid == sid && s.service == &service; });
    // Run() may not have swept an expired entry yet, so expiry is checked here too; a lapsed
    // subscription cannot be renewed and must be made anew.
    if (found == m_Subscribers.end() || found->expiry < Clock::now()) {
        response.SetStatus(412, "Precondition Failed");
        return kResultSuccess;
    }
    if (unsubscribe) {
        const Subscriber* leaving = &*found;
        // Invalidates found and leaving, so nothing may use them after this call.
        RemoveLocked([leaving](const Subscriber& subscriber) { return &subscriber == leaving; });
        return kResultSuccess;
    }
    int timeout = ParseTimeout(headers.Get("TIMEOUT"));
    found->renewed = Clock::now();
    found->expiry = found->renewed + std::chrono::seconds(timeout);
    response.GetHeaders().Set("SID", sid);
    response.GetHeaders().Set("TIMEOUT", "Second-" + std::to_string(timeout));
    return kResultSuccess;
}

int GenaPublisher::Subscribe(Service& service, const http::HttpRequest& request,
                             const http::HttpRequestContext& context, http::HttpResponse& response) {
    const http::HttpHeaders& headers = request.GetHeaders();
    std::string callbackHeader = headers.Get("CALLBACK");
    std::vector<std::string> callbacks = ParseCallbacks(callbackHeader);
    if (!str::EqualsNoCase(headers.Get("NT"), "upnp:event") || callbacks.empty()) {
        response.SetStatus(412, "Precondition Failed");
        return kResultSuccess;
    }
    std::vector<std::string> allowed;
    for (const std::string& url : callbacks) {
        if (IsAllowedCallback(url, context)) {
            allowed.push_back(url);
        } else {
            TSM_LOG(Logger(), tsm::log::WARNING, "GenaPublisher.cpp", "GenaPublisher::Subscribe",
                    "Refused event callback %s from %s", url.c_str(), context.remoteAddress.c_str());
        }
    }
    if (allowed.empty()) {
        response.SetStatus(412, "Precondition Failed");
        return kResultSuccess;
    }
    int timeout = ParseTimeout(headers.Get("TIMEOUT"));
    std::string sid = "uuid:" + GenerateUuid();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        auto now = Clock::now();
        // Expired entries go first, so that they do not count towards either limit below.
        RemoveLocked([now](const Subscriber& s) { return s.expiry < now; });
        const auto fromPeer = std::count_if(m_Subscribers.begin(), m_Subscribers.end(),
                                            [&](const Subscriber& s) { return s.peer == context.remoteAddress; });
        // The peer's limit is tested before the total. A peer with 12 of 64 places swaps its
        // oldest for the new one and the total stays 64; a peer with 3 of 64 is refused with 503.
        if (fromPeer >= kMaxSubscribersPerPeer) {
            const Subscriber* oldest = nullptr;
            for (const Subscriber& s : m_Subscribers)
                if (s.peer == context.remoteAddress && (!oldest || s.renewed < oldest->renewed)) oldest = &s;
            // Logged before the removal, after which oldest no longer points to this subscriber.
            // It cannot be null here, as the count found entries of this peer.
            TSM_LOG(Logger(), tsm::log::INFO, "GenaPublisher.cpp", "GenaPublisher::Subscribe",
                    "Dropped subscriber %s of %s for a new subscription", oldest->sid.c_str(),
                    context.remoteAddress.c_str());
            RemoveLocked([oldest](const Subscriber& s) { return &s == oldest; });
        } else if (static_cast<int>(m_Subscribers.size()) >= kMaxSubscribers) {
            TSM_LOG(Logger(), tsm::log::WARNING, "GenaPublisher.cpp", "GenaPublisher::Subscribe",
                    "Refused a subscription from %s: %d subscriptions, %d of them its own",
                    context.remoteAddress.c_str(), static_cast<int>(m_Subscribers.size()), static_cast<int>(fromPeer));
            response.SetStatus(503, "Service Unavailable");
            return kResultSuccess;
        }
        Subscriber subscriber;
        subscriber.sid = sid;
        subscriber.service = &service;
        subscriber.callbacks = std::move(allowed);
        subscriber.expiry = now + std::chrono::seconds(timeout);
        subscriber.renewed = now;
        subscriber.peer = context.remoteAddress;
        m_Subscribers.push_back(std::move(subscriber));
    }
    response.GetHeaders().Set("SID", sid);
    response.GetHeaders().Set("TIMEOUT", "Second-" + std::to_string(timeout));
    // The initial event must not overtake the answer that tells the subscriber its SID.
    response.SetOnSent([this, sid] {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // The time is read under the lock and the delay is the same for each entry, so the
            // queue stays sorted by due time and Run() need only look at its front.
            m_InitialEvents.emplace_back(Clock::now() + kInitialEventDelay, sid);
            m_Pending = true;
        }
        m_Wake.notify_all();
    });
    TSM_LOG(Logger(), tsm::log::INFO, "GenaPublisher.cpp", "GenaPublisher::Subscribe", "New subscriber %s for %s",
            sid.c_str(), service.GetServiceID().c_str());
    return kResultSuccess;
}

void GenaPublisher::Run() {
    std::unique_lock<std::mutex> lock(m_Lock);
    while (m_Running) {
        const auto now = Clock::now();
        // The wait lasts at most 30 seconds, so expired subscriptions are swept even when nothing
        // changes.
        auto nextDue = now + std::chrono::seconds(30);

        RemoveLocked([now](const Subscriber& s) { return s.expiry < now; });
        while (!m_InitialEvents.empty()) {
            if (m_InitialEvents.front().first > now) {
                nextDue = std::min(nextDue, m_InitialEvents.front().first);
                break;
            }
            std::string sid = std::move(m_InitialEvents.front().second);
            m_InitialEvents.pop_front();
            for (Subscriber& subscriber : m_Subscribers) {
                if (subscriber.sid != sid) continue;
                // From here on the subscriber also gets changes. Those due in this same pass
                // follow below with SEQ 1, after the initial event's SEQ 0. If the subscription
                // has gone meanwhile, no entry matches and the event is dropped.
                subscriber.active = true;
                PostLocked(subscriber, BuildPropertySet(subscriber.service->GetEventedVariables()));
            }
        }
        for (Service* service : m_Services) {
            // Called with m_Lock held, so the service must not call its change observer from here:
            // Wake() would lock the same mutex again.
            std::vector<StateVariable> due = service->TakeDueChanges(now, nextDue);
            if (due.empty()) continue;
            const std::string body = BuildPropertySet(due);
            for (Subscriber& subscriber : m_Subscribers) {
                if (subscriber.service == service && subscriber.active) PostLocked(subscriber, body);
            }
        }
        // The lock has been held since the pass began, so a Wake() during it blocks until the wait
        // below releases the lock, and its flag is not lost.
        m_Pending = false;

        if (!m_Retired.empty()) {
            std::vector<std::shared_ptr<GenaDelivery>> retired;
            retired.swap(m_Retired);
            lock.unlock();
            retired.clear();  // waits for their threads, whose sends were aborted
            lock.lock();
            // While the lock was released, subscribers, changes or m_Running may have altered and
            // nextDue may be stale, so a fresh pass starts instead of a wait.
            continue;
        }
        // The predicate also covers a notification sent before the wait began: the flags are
        // checked first, and the thread does not sleep if one is set.
        m_Wake.wait_until(lock, nextDue, [this] { return m_Pending || !m_Running || !m_Retired.empty(); });
    }
}

}  // namespace tsm::upnp
