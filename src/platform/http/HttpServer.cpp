/*
 * Accepts IPv4 connections on one listening socket and gives each admitted one a thread that runs
 * RunHttpSession(). Start() opens the socket and launches the accept thread, which alone adds
 * sessions: it waits for a connection, joins ended threads, makes room if the cap is reached, then
 * accepts. The session list is shared under m_SessionsLock, while the threads report their end and
 * progress through atomics. Routes are read without a lock, so they must be complete before
 * Start(). Stop() ends the accept thread first, so that no session can appear while the rest are
 * shut down and joined.
 */
#include "platform/http/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <system_error>

#include "platform/http/HttpLog.h"
#include "platform/http/HttpSession.h"
#include "platform/http/SocketWait.h"
#include "platform/runtime/Log.h"

namespace tsm::http {

// One connection and its thread, owned by m_Sessions. The thread keeps a raw pointer to it, so it
// may be destroyed only after the join. evicted is a plain bool because it is touched only under
// m_SessionsLock.
struct HttpServer::Session {
    int fd = -1;
    // IPv4 address in network byte order, as accept4() fills it in; it is compared for equality
    // and printed, never computed with.
    std::uint32_t peer = 0;
    std::thread thread;
    std::atomic<bool> finished{false};
    // Shut down to make room; its thread ends at its next read or write.
    bool evicted = false;
    std::atomic<long long> progressMs{0};  // steady clock: the last byte read or written
};

HttpServer::HttpServer(HttpServerConfig config) : m_Config(std::move(config)) {}

// Runs before any member is destroyed, so no session thread is left to call a handler in
// m_OwnedHandlers.
HttpServer::~HttpServer() { Stop(); }

void HttpServer::AddHandler(const std::string& path, HttpRequestHandler* handler, bool includeChildren) {
    m_Routes.push_back({path, handler, includeChildren});
}

void HttpServer::AddHandler(const std::string& path, std::unique_ptr<HttpRequestHandler> handler,
                            bool includeChildren) {
    // The route takes the raw pointer before the move; moving the unique_ptr leaves the handler at
    // the same address.
    AddHandler(path, handler.get(), includeChildren);
    m_OwnedHandlers.push_back(std::move(handler));
}

int HttpServer::AdmitRequest(const HttpRequest& request, const HttpRequestContext& context) const {
    return m_Gate ? m_Gate(request, context) : kResultSuccess;
}

HttpRequestHandler* HttpServer::FindHandler(const std::string& path) const {
    for (const Route& route : m_Routes) {
        // An exact match beats every prefix, and of two equal paths the one registered first wins.
        if (route.path == path) return route.handler;
    }
    // Of the prefixes, the longest wins, so "/icon/" beats "/".
    const Route* best = nullptr;
    for (const Route& route : m_Routes) {
        if (!route.includeChildren || path.compare(0, route.path.size(), route.path) != 0) continue;
        // A prefix must end at a segment boundary: "/icon" covers "/icon" and "/icon/a" but not
        // "/icons". The compare above has failed for shorter paths, so the index below stays in
        // range.
        bool boundary = route.path.empty() || route.path.back() == '/' || path.size() == route.path.size() ||
                        path[route.path.size()] == '/';
        if (boundary && (!best || route.path.size() > best->path.size())) best = &route;
    }
    return best ? best->handler : nullptr;
}

int HttpServer::Start() {
    if (m_Running) return kResultInvalidState;
    namespace asio = boost::asio;
    boost::system::error_code ec;
    asio::ip::address_v4 address = asio::ip::make_address_v4(m_Config.address, ec);
    if (ec) {
        TSM_LOG(Logger(), tsm::log::SEVERE, "HttpServer.cpp", "HttpServer::Start", "Invalid address: %s",
                m_Config.address.c_str());
        return kResultInvalidParameters;
    }
    // Asio only does the synchronous setup here; the context is never run and goes away when
    // Start() returns.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io);
    acceptor.open(asio::ip::tcp::v4(), ec);
    if (!ec && m_Config.reuseAddress) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(asio::ip::tcp::endpoint(address, m_Config.port), ec);
    if (!ec) acceptor.listen(std::max(64, m_Config.maxConnections), ec);
    if (ec) {
        TSM_LOG(Logger(), tsm::log::SEVERE, "HttpServer.cpp", "HttpServer::Start", "Unable to listen on %s:%d: %s",
                m_Config.address.c_str(), m_Config.port, ec.message().c_str());
        return kResultFailure;
    }
    // Asked of the socket, since a configured port of 0 lets the system choose.
    m_Port = acceptor.local_endpoint(ec).port();
    // Takes the descriptor out of the acceptor, whose destructor would otherwise close it.
    m_ListenFd = acceptor.release(ec);
    if (ec || m_ListenFd < 0) return kResultFailure;
    ::fcntl(m_ListenFd, F_SETFL, ::fcntl(m_ListenFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_ListenFd, F_SETFD, FD_CLOEXEC);

    m_StopFd = net::CreateStopDescriptor();
    if (m_StopFd < 0) {
        ::close(m_ListenFd);
        m_ListenFd = -1;
        return kResultFailure;
    }
    // Set before the thread starts: WaitForRoom() returns false when it sees this unset, which
    // would end the accept loop.
    m_Running = true;
    m_AcceptThread = std::thread(&HttpServer::AcceptLoop, this);
    TSM_LOG(Logger(), tsm::log::INFO, "HttpServer.cpp", "HttpServer::Start", "Listening on %s:%d",
            m_Config.address.c_str(), m_Port);
    return kResultSuccess;
}

void HttpServer::Stop() {
    // The exchange lets one caller do the teardown; a second call, or one without a successful
    // Start(), returns at once.
    if (!m_Running.exchange(false)) return;
    net::SignalStop(m_StopFd);
    if (m_AcceptThread.joinable()) m_AcceptThread.join();
    {
        std::lock_guard<std::mutex> lock(m_SessionsLock);
        // Makes blocked or later socket calls of the sessions end. The descriptors stay open until
        // their threads are joined.
        for (auto& session : m_Sessions) ::shutdown(session->fd, SHUT_RDWR);
    }
    ReapFinished(true);
    ::close(m_ListenFd);
    ::close(m_StopFd);
    m_ListenFd = m_StopFd = -1;
}

// Includes evicted connections until their threads end, unlike the count in WaitForRoom().
int HttpServer::GetConnectionCount() const {
    std::lock_guard<std::mutex> lock(m_SessionsLock);
    return static_cast<int>(
        std::count_if(m_Sessions.begin(), m_Sessions.end(), [](const auto& session) { return !session->finished; }));
}

void HttpServer::ReapFinished(bool all) {
    std::list<std::unique_ptr<Session>> done;
    {
        std::lock_guard<std::mutex> lock(m_SessionsLock);
        for (auto it = m_Sessions.begin(); it != m_Sessions.end();) {
            if (all || (*it)->finished) {
                done.push_back(std::move(*it));
                it = m_Sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, so a slow thread does not block GetConnectionCount(). Closing after
    // the join, and after removal from the list, keeps a reused descriptor number from being read
    // or shut down by mistake.
    for (auto& session : done) {
        if (session->thread.joinable()) session->thread.join();
        ::close(session->fd);
    }
}

bool HttpServer::EvictOne() {
    // Under m_SessionsLock.
    std::map<std::uint32_t, int> held;
    for (const auto& session : m_Sessions)
        if (!session->finished && !session->evicted) ++held[session->peer];
    Session* victim = nullptr;
    int victimHeld = 0;
    for (const auto& session : m_Sessions) {
        if (session->finished || session->evicted) continue;
        const int count = held[session->peer];
        // With peers holding 5 and 2, one of the 5 goes; equal counts are decided by the oldest
        // progress, across peers too.
        if (!victim || count > victimHeld ||
            (count == victimHeld && session->progressMs.load() < victim->progressMs.load())) {
            victim = session.get();
            victimHeld = count;
        }
    }
    if (!victim) return false;
    victim->evicted = true;
    ::shutdown(victim->fd, SHUT_RDWR);
    in_addr address{};
    address.s_addr = victim->peer;
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    TSM_LOG(Logger(), tsm::log::WARNING, "HttpServer.cpp", "HttpServer::AcceptLoop",
            "Server full: closed a stalled connection of %s, which holds %d", text, victimHeld);
    return true;
}

bool HttpServer::WaitForRoom() {
    // Closed connections whose threads still run (a handler that has not touched
    // its socket yet) count against a small overdraft, so that churn cannot grow
    // the threads without bound.
    const int overdraft = std::max(1, m_Config.maxConnections / 4);
    std::unique_lock<std::mutex> lock(m_SessionsLock);
    while (m_Running) {
        int active = 0;
        bool anyFinished = false;
        for (const auto& session : m_Sessions) {
            if (session->finished)
                anyFinished = true;
            else if (!session->evicted)
                ++active;
        }
        // ReapFinished() takes the same lock, so it is released first, and the changed list is
        // counted afresh.
        if (anyFinished) {
            lock.unlock();
            ReapFinished(false);
            lock.lock();
            continue;
        }
        const int threads = static_cast<int>(m_Sessions.size());
        if (active < m_Config.maxConnections && threads < m_Config.maxConnections + overdraft) return true;
        // With a cap of 128 the overdraft is 32: at 128 active an eviction leaves 127, and the
        // next pass returns true. At 160 threads nothing more is evicted until one ends.
        if (active >= m_Config.maxConnections && threads < m_Config.maxConnections + overdraft && EvictOne()) continue;
        // Bounded, because Stop() does not notify and a session may notify just before the wait
        // begins.
        m_SessionEnded.wait_for(lock, std::chrono::milliseconds(100));
    }
    return false;
}

void HttpServer::AcceptLoop() {
    for (;;) {
        // The one-second limit lets ended sessions be reaped even when nobody connects.
        net::WaitResult wait = net::WaitFor(m_ListenFd, POLLIN, m_StopFd, 1000);
        ReapFinished(false);
        if (wait == net::WaitResult::kStopped || wait == net::WaitResult::kError) return;
        if (wait != net::WaitResult::kReady) continue;
        if (!WaitForRoom()) return;

        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        int fd = ::accept4(m_ListenFd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors the pending connection stays queued and the
            // listener readable: pause instead of spinning on it.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                TSM_LOG(Logger(), tsm::log::SEVERE, "HttpServer.cpp", "HttpServer::AcceptLoop",
                        "Unable to accept a connection: %s", std::strerror(errno));
                // Watches the stop descriptor itself, so ready here means stop.
                if (net::WaitFor(m_StopFd, POLLIN, -1, 100) == net::WaitResult::kReady) return;
            }
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        auto session = std::make_unique<Session>();
        Session* raw = session.get();
        raw->fd = fd;
        raw->peer = peer.sin_addr.s_addr;
        // Starts at the accept time; left at 0, a newcomer would look like the stalest connection.
        raw->progressMs = net::SteadyNowMs();
        std::lock_guard<std::mutex> lock(m_SessionsLock);
        const auto fromPeer = std::count_if(m_Sessions.begin(), m_Sessions.end(), [raw](const auto& other) {
            return other->peer == raw->peer && !other->finished && !other->evicted;
        });
        // With a limit of 16, the seventeenth open connection of a peer is closed here, before it
        // gets a thread.
        if (fromPeer >= m_Config.maxConnectionsPerPeer) {
            TSM_LOG(Logger(), tsm::log::WARNING, "HttpServer.cpp", "HttpServer::AcceptLoop",
                    "Refused a connection: %d open from the same peer", static_cast<int>(fromPeer));
            ::close(fd);
            continue;
        }
        // Listed before its thread starts, with the lock held to the end of the pass, so the entry
        // is still the last one if thread creation fails.
        m_Sessions.push_back(std::move(session));
        try {
            raw->thread = std::thread([this, raw] {
                RunHttpSession(*this, raw->fd, m_StopFd, &raw->progressMs);
                // The thread's last access to its session; from here on it may be reaped.
                raw->finished = true;
                m_SessionEnded.notify_all();
            });
        } catch (const std::system_error& error) {
            // Out of threads: this connection is refused, the server goes on.
            TSM_LOG(Logger(), tsm::log::SEVERE, "HttpServer.cpp", "HttpServer::AcceptLoop",
                    "Refused a connection: no thread for it (%s)", error.what());
            m_Sessions.pop_back();
            ::close(fd);
        }
    }
}

}  // namespace tsm::http
