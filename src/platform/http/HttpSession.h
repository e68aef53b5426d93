#pragma once
// One connection of the HTTP server, run on its own thread: read a request,
// call its handler, write the response, repeat while the connection is kept
// alive. Internal to HttpServer.

#include <atomic>

namespace tsm::http {

class HttpServer;

// Returns when the peer leaves, a limit or time-out ends the connection, or the
// stop descriptor fires. The caller closes fd. progressMs, when given, gets the
// steady-clock time of every byte read and every piece written.
void RunHttpSession(HttpServer& server, int fd, int stopFd, std::atomic<long long>* progressMs = nullptr);

}  // namespace tsm::http
