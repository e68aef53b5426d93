#include "platform/upnp/GenaPublisher.h"

#include <algorithm>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpResult.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/GenaEvent.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/Uuid.h"
#include "platform/runtime/StringUtil.h"

namespace tsm::upnp {

namespace {

// Time a subscriber gets to read the answer with its SID before the first event.
constexpr std::chrono::milliseconds kInitialEventDelay{200};

constexpr std::size_t kMaxCallbacks = 4;
constexpr std::size_t kMaxCallbackLength = 512;

tsm::log::Logger* Logger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("platinum");
    return logger;
}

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
    return ParseGenaTimeout(header, lease, lease);
}

std::uint32_t NextSeq(std::uint32_t seq) { return seq == 0xFFFFFFFFu ? 1 : seq + 1; }

}  // namespace

GenaPublisher::~GenaPublisher() { Stop(); }

void GenaPublisher::Start() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Running) return;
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
    if (m_Thread.joinable()) m_Thread.join();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Subscribers.clear();
    m_InitialEvents.clear();
}

void GenaPublisher::AddService(Service* service) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (std::find(m_Services.begin(), m_Services.end(), service) != m_Services.end()) return;
        m_Services.push_back(service);
    }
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
    unsigned ignored = 0;
    if (!parsed.IsValid() || parsed.GetScheme() != "http" || !http::ParseIPv4(parsed.GetHost(), ignored))
        return false;
    if (parsed.GetHost() == context.remoteAddress) return true;
    NetworkInterface networkInterface;
    NetworkAddress local;
    if (!FindInterfaceOfAddress(context.localAddress, networkInterface, local)) return false;
    // The subscriber's network is the one it reached us on; the callback must lie in it too.
    return IsInSubnet(context.remoteAddress, local.address, local.netmask) &&
           IsInSubnet(parsed.GetHost(), context.remoteAddress, local.netmask);
}

int GenaPublisher::ProcessSubscriberRequest(Service& service, const http::HttpRequest& request,
                                            const http::HttpRequestContext& context, http::HttpResponse& response) {
    const http::HttpHeaders& headers = request.GetHeaders();
    std::string sid = headers.Get("SID");
    bool unsubscribe = request.IsMethod("UNSUBSCRIBE");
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
    if (found == m_Subscribers.end() || found->expiry < Clock::now()) {
        response.SetStatus(412, "Precondition Failed");
        return kResultSuccess;
    }
    if (unsubscribe) {
        m_Subscribers.erase(found);
        return kResultSuccess;
    }
    int timeout = ParseTimeout(headers.Get("TIMEOUT"));
    found->expiry = Clock::now() + std::chrono::seconds(timeout);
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
        m_Subscribers.erase(std::remove_if(m_Subscribers.begin(), m_Subscribers.end(),
                                           [now](const Subscriber& s) { return s.expiry < now; }),
                            m_Subscribers.end());
        if (static_cast<int>(m_Subscribers.size()) >= kMaxSubscribers) {
            response.SetStatus(503, "Service Unavailable");
            return kResultSuccess;
        }
        Subscriber subscriber;
        subscriber.sid = sid;
        subscriber.service = &service;
        subscriber.callbacks = std::move(allowed);
        subscriber.expiry = now + std::chrono::seconds(timeout);
        m_Subscribers.push_back(std::move(subscriber));
    }
    response.GetHeaders().Set("SID", sid);
    response.GetHeaders().Set("TIMEOUT", "Second-" + std::to_string(timeout));
    // The initial event must not overtake the answer that tells the subscriber its SID.
    response.SetOnSent([this, sid] {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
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
        auto nextDue = now + std::chrono::seconds(30);
        std::vector<Notification> outgoing;

        m_Subscribers.erase(std::remove_if(m_Subscribers.begin(), m_Subscribers.end(),
                                           [now](const Subscriber& s) { return s.expiry < now; }),
                            m_Subscribers.end());
        while (!m_InitialEvents.empty()) {
            if (m_InitialEvents.front().first > now) {
                nextDue = std::min(nextDue, m_InitialEvents.front().first);
                break;
            }
            std::string sid = std::move(m_InitialEvents.front().second);
            m_InitialEvents.pop_front();
            for (Subscriber& subscriber : m_Subscribers) {
                if (subscriber.sid != sid) continue;
                subscriber.active = true;
                outgoing.push_back({subscriber.callbacks, sid, subscriber.seq,
                                    BuildPropertySet(subscriber.service->GetEventedVariables())});
                subscriber.seq = NextSeq(subscriber.seq);
            }
        }
        for (Service* service : m_Services) {
            std::vector<StateVariable> due = service->TakeDueChanges(now, nextDue);
            if (due.empty()) continue;
            std::string body = BuildPropertySet(due);
            for (Subscriber& subscriber : m_Subscribers) {
                if (subscriber.service != service || !subscriber.active) continue;
                outgoing.push_back({subscriber.callbacks, subscriber.sid, subscriber.seq, body});
                subscriber.seq = NextSeq(subscriber.seq);
            }
        }
        m_Pending = false;

        if (!outgoing.empty()) {
            lock.unlock();
            for (const Notification& notification : outgoing) Send(notification);
            lock.lock();
            continue;  // changes may have come in while sending
        }
        m_Wake.wait_until(lock, nextDue, [this] { return m_Pending || !m_Running; });
    }
}

void GenaPublisher::Send(const Notification& notification) {
    for (const std::string& callback : notification.callbacks) {
        http::HttpClientRequest request;
        request.method = "NOTIFY";
        request.url = callback;
        request.allowHttps = false;
        request.connectTimeoutMs = 2000;
        request.timeoutMs = 5000;
        request.maxResponseBytes = 64 * 1024;
        request.userAgent = UpnpConstants::Instance().GetDefaultUserAgent();
        request.headers.Add("Content-Type", "text/xml; charset=\"utf-8\"");
        request.headers.Add("NT", "upnp:event");
        request.headers.Add("NTS", "upnp:propchange");
        request.headers.Add("SID", notification.sid);
        request.headers.Add("SEQ", std::to_string(notification.seq));
        request.body = notification.body;
        http::HttpClientResponse response;
        if (http::HttpClient::Send(request, response) == kResultSuccess && response.statusCode == 200) return;
        TSM_LOG(Logger(), tsm::log::FINE, "GenaPublisher.cpp", "GenaPublisher::Send",
                "Event %u for %s not delivered to %s (%d %s)", static_cast<unsigned>(notification.seq),
                notification.sid.c_str(), callback.c_str(), response.statusCode, response.error.c_str());
    }
}

}  // namespace tsm::upnp
