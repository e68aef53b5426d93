/*
 * Runs one worker thread over a bounded queue: Post() appends, Run() takes the front entry and
 * passes it to Send(), which tries the callbacks in turn. m_Lock guards the queue and m_Closed,
 * while the atomic m_Abort reaches a send that runs without the lock. Closing is final;
 * destruction closes first and then joins the thread.
 */
#include "platform/upnp/GenaDelivery.h"

#include "platform/http/HttpClient.h"
#include "platform/http/HttpResult.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/UpnpLog.h"

namespace tsm::upnp {

// The thread starts at once and uses the lock, the queue and the flags, so m_Thread has to stay
// the last member declared, built after them.
GenaDelivery::GenaDelivery() : m_Thread(&GenaDelivery::Run, this) {}

GenaDelivery::~GenaDelivery() {
    Close();
    if (m_Thread.joinable()) m_Thread.join();
}

void GenaDelivery::Post(Notification notification) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Closed) return;
        // With SEQ 5 to 36 waiting the queue holds 32 entries, and posting 37 drops 5.
        if (m_Queue.size() >= kMaxQueued) m_Queue.pop_front();
        m_Queue.push_back(std::move(notification));
    }
    m_Wake.notify_all();
}

void GenaDelivery::Close() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Closed = true;
        m_Queue.clear();
    }
    m_Abort = true;
    m_Wake.notify_all();
}

void GenaDelivery::Run() {
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_Closed || !m_Queue.empty(); });
        if (m_Closed) return;
        Notification notification = std::move(m_Queue.front());
        m_Queue.pop_front();
        // A send can take seconds; with the lock released, Post() and Close() need not wait for
        // it.
        lock.unlock();
        Send(notification, &m_Abort);
        lock.lock();
    }
}

bool GenaDelivery::Send(const Notification& notification, const std::atomic<bool>* abort) {
    for (const std::string& callback : notification.callbacks) {
        if (abort && *abort) return false;
        http::HttpClientRequest request;
        request.method = "NOTIFY";
        request.url = callback;
        request.onlyAddress = http::HttpUrl(callback).GetHost();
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
        // Only status 200 counts as delivered. Each callback tried gets the same SEQ and its own
        // time-outs, so the waits for several dead ones add up.
        if (http::HttpClient::Send(request, response, abort) == kResultSuccess && response.statusCode == 200)
            return true;
        TSM_LOG(Logger(), tsm::log::FINE, "GenaDelivery.cpp", "GenaDelivery::Send",
                "Event %u for %s not delivered to %s (%d %s)", static_cast<unsigned>(notification.seq),
                notification.sid.c_str(), callback.c_str(), response.statusCode, response.error.c_str());
    }
    return false;
}

}  // namespace tsm::upnp
