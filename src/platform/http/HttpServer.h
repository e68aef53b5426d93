#pragma once
// An HTTP/1.1 server bound to one address and port: one thread per connection up
// to a cap, keep-alive, limits on header and body size, time-outs, and a stop
// that closes every connection and joins every thread.
//
// Fairness: one peer address holds at most its share of the connections. When
// every connection is taken, the peer holding the most loses the connection of
// its that went longest without a byte read or written, so that a newcomer is
// always served and a peer that holds few connections (a paused renderer) keeps
// them.
//
// Handlers are found by path (exact, or a prefix registered with its children).
// A gate, when set, sees every request first, whatever its path: a result other
// than success is answered as a handler's would be, and no handler runs.
// What a handler's (or the gate's) result code becomes:
//   success            the response as the handler built it
//   permission denied  403 "Forbidden" with a standard page
//   no such item       404 "Not Found" with a standard page
//   terminated         no answer; the connection is closed
//   any other          500 "Internal Error" with a standard page
//
// Framing: a "Content-Length" field set by the handler is sent as it stands and
// no more body bytes than it says are sent; without it the entity length is
// used; a stream body without any length is ended by closing the connection.
// Nothing is chunk-encoded. A body that ends before its announced length closes
// the connection. HEAD gets the header only. A stream that reports "no data
// yet" is polled in small steps with a deadline. Plain files of known length go
// out with sendfile(). The Server field is added when the handler set none.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/HttpRequestHandler.h"

namespace tsm::http {

struct HttpServerConfig {
    std::string address = "0.0.0.0";
    unsigned short port = 0;  // 0: the system picks one (GetPort() tells)
    bool reuseAddress = true;
    int maxConnections = 128;
    // Connections of one peer address beyond this are closed at once, so that no
    // single client, nor a handful of them, takes every thread.
    int maxConnectionsPerPeer = 16;
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxBodyBytes = 1024 * 1024;
    // A new connection's first request head, and any later head from its first
    // byte, must be complete within this: silent and trickling clients go early.
    int headerTimeoutMs = 5000;
    int idleTimeoutMs = 60000;     // a kept-alive connection waiting for its next request
    int requestTimeoutMs = 30000;  // from a request's first byte to its body's last
    // A paused player may stop reading for minutes and resume: well beyond five.
    int writeTimeoutMs = 900000;
    int noDataTimeoutMs = 120000;  // a stream that keeps saying "no data yet"
    int noDataPollMs = 20;
    std::string serverText;  // the Server field when the handler set none
};

class HttpServer {
public:
    explicit HttpServer(HttpServerConfig config);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Register before Start(). The handler is not owned and must outlive the server.
    void AddHandler(const std::string& path, HttpRequestHandler* handler, bool includeChildren = false);
    // The same with a handler the server owns.
    void AddHandler(const std::string& path, std::unique_ptr<HttpRequestHandler> handler, bool includeChildren = false);
    using RequestGate = std::function<int(const HttpRequest& request, const HttpRequestContext& context)>;
    // Set before Start(); called on the connection threads, several at once.
    void SetRequestGate(RequestGate gate) { m_Gate = std::move(gate); }
    // The gate's result for a request (success without a gate); used by the sessions.
    int AdmitRequest(const HttpRequest& request, const HttpRequestContext& context) const;

    int Start();
    void Stop();
    bool IsRunning() const { return m_Running; }

    const std::string& GetAddress() const { return m_Config.address; }
    unsigned short GetPort() const { return m_Port; }
    int GetConnectionCount() const;
    const HttpServerConfig& GetConfig() const { return m_Config; }

    // The handler for a path, or null; used by the sessions.
    HttpRequestHandler* FindHandler(const std::string& path) const;

private:
    struct Route {
        std::string path;
        HttpRequestHandler* handler;
        bool includeChildren;
    };
    struct Session;

    void AcceptLoop();
    void ReapFinished(bool all);
    // Waits while the sessions fill the cap, making room by closing one; false on stop.
    bool WaitForRoom();
    // Shuts down the stalest connection of the peer holding the most; false when none is left to close.
    bool EvictOne();

    HttpServerConfig m_Config;
    std::vector<Route> m_Routes;
    std::vector<std::unique_ptr<HttpRequestHandler>> m_OwnedHandlers;
    RequestGate m_Gate;

    int m_ListenFd = -1;
    int m_StopFd = -1;
    unsigned short m_Port = 0;
    std::atomic<bool> m_Running{false};
    std::thread m_AcceptThread;

    mutable std::mutex m_SessionsLock;
    std::condition_variable m_SessionEnded;
    std::list<std::unique_ptr<Session>> m_Sessions;
};

}  // namespace tsm::http
