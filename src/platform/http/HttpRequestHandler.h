#pragma once
// What the HTTP server calls for each request. The handler fills the response
// and returns a result code; HttpServer.h says how codes other than success
// are answered.

#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"

namespace tsm::http {

class HttpRequestHandler {
public:
    virtual ~HttpRequestHandler() = default;
    virtual int SetupResponse(HttpRequest& request, const HttpRequestContext& context, HttpResponse& response) = 0;
};

}  // namespace tsm::http
