#pragma once
// Outgoing HTTP(S) requests over libcurl, with the limits every caller of the
// layer needs: only http and https (also on redirects), connect and total
// time-outs, a cap on the response body, TLS verification on.

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/http/HttpHeaders.h"

namespace tsm::http {

struct HttpClientRequest {
    std::string method = "GET";  // any token: GET, POST, HEAD, SUBSCRIBE, NOTIFY...
    std::string url;
    HttpHeaders headers;  // sent as given; "User-Agent" here wins over userAgent
    std::string body;     // sent when not empty, or for POST
    std::string userAgent;
    std::size_t maxResponseBytes = 1024 * 1024;
    int connectTimeoutMs = 5000;
    int timeoutMs = 30000;
    int maxRedirects = 0;    // callers that follow redirects pass at most 5
    bool allowHttps = true;  // false: http only (peers on the local network)
    // When set (dotted IPv4), the only address a connection may be made to: what
    // the caller checked is what is reached, whatever the URL's host turns into.
    std::string onlyAddress;
};

struct HttpClientResponse {
    int statusCode = 0;
    HttpHeaders headers;  // of the last response when redirects were followed
    std::string body;
    std::string error;  // why the request failed, for the log
};

class HttpClient {
public:
    // kResultSuccess when a response arrived (whatever its status), kResultTimeout
    // on a time-out, kResultOutOfRange when the body passed the cap,
    // kResultTerminated when abort became true, kResultFailure otherwise.
    static int Send(const HttpClientRequest& request, HttpClientResponse& response,
                    const std::atomic<bool>* abort = nullptr);

    // Writes the body to a descriptor instead of memory (response.body stays empty).
    static int SendToFile(const HttpClientRequest& request, HttpClientResponse& response, int fd,
                          const std::atomic<bool>* abort = nullptr);
};

}  // namespace tsm::http
