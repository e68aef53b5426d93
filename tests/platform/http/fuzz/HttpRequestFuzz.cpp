// What a client sends the HTTP server, byte for byte: request heads, bodies,
// pipelined requests and garbage, read by a real session from a socket pair
// whose other end takes nothing back (the answers only have to be bounded).

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/http/HttpResult.h"
#include "platform/http/HttpServer.h"
#include "platform/http/HttpSession.h"
#include "platform/http/SocketWait.h"

namespace {

class EchoHandler : public tsm::http::HttpRequestHandler {
public:
    int SetupResponse(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext&,
                      tsm::http::HttpResponse& response) override {
        response.SetContentType("text/plain");
        response.SetBody(request.GetMethod() + " " + request.GetPath() + " " + request.GetHeaders().Get("Range"));
        return tsm::kResultSuccess;
    }
};

tsm::http::HttpServer& Server() {
    static EchoHandler handler;
    static tsm::http::HttpServer* server = [] {
        tsm::http::HttpServerConfig config;
        config.idleTimeoutMs = 50;
        config.requestTimeoutMs = 50;
        config.writeTimeoutMs = 50;
        config.maxBodyBytes = 64 * 1024;
        auto* made = new tsm::http::HttpServer(config);
        made->AddHandler("/", &handler, true);
        return made;
    }();
    return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0) return 0;
    // The whole input is queued before the session starts, then the client stops sending.
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(pair[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(pair[1], SHUT_WR);
    int stopFd = tsm::net::CreateStopDescriptor();
    tsm::http::RunHttpSession(Server(), pair[0], stopFd);
    ::close(stopFd);
    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
}
