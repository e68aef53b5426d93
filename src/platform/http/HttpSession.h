#pragma once
// One connection of the HTTP server, run on its own thread: read a request,
// call its handler, write the response, repeat while the connection is kept
// alive. Internal to HttpServer.

namespace tsm::http {

class HttpServer;

// Returns when the peer leaves, a limit or time-out ends the connection, or the
// stop descriptor fires. The caller closes fd.
void RunHttpSession(HttpServer& server, int fd, int stopFd);

}  // namespace tsm::http
