/*
 * Answers GET and HEAD alike with the stored type and body; other methods get kResultFailure and
 * leave the response untouched.
 */
#include "platform/http/StaticHandler.h"

namespace tsm::http {

int StaticHandler::SetupResponse(HttpRequest& request, const HttpRequestContext&, HttpResponse& response) {
    if (!request.IsMethod("GET") && !request.IsMethod("HEAD")) return kResultFailure;
    response.SetContentType(m_MimeType);
    response.SetBody(m_Data);
    return kResultSuccess;
}

}  // namespace tsm::http
