#pragma once
// Serves one fixed body (an icon, a canned document) with its MIME type.

#include <string>

#include "platform/http/HttpRequestHandler.h"

namespace tsm::http {

class StaticHandler : public HttpRequestHandler {
public:
    StaticHandler(std::string mimeType, std::string data) : m_MimeType(std::move(mimeType)), m_Data(std::move(data)) {}

    int SetupResponse(HttpRequest& request, const HttpRequestContext& context, HttpResponse& response) override;

private:
    std::string m_MimeType;
    std::string m_Data;
};

}  // namespace tsm::http
