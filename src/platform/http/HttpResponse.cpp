/*
 * Holds the state of a response and supplies the default texts for its status. The body is either
 * bytes or a stream, and setting one drops the other. The entity length is a value of its own
 * beside them, which SetBody always updates and SetBodyStream only on request.
 */
#include "platform/http/HttpResponse.h"

namespace tsm::http {

void HttpResponse::SetStatus(int code, std::string_view reason) {
    m_StatusCode = code;
    m_Reason = reason.empty() ? StandardReasonPhrase(code) : std::string(reason);
}

void HttpResponse::SetBody(std::string bytes) {
    m_Stream.reset();
    m_Bytes = std::move(bytes);
    // A flag of its own, because an empty string is still a body: SetBody("") gives length 0,
    // while no body gives -1.
    m_HasBytes = true;
    m_ContentLength = static_cast<long long>(m_Bytes.size());
}

void HttpResponse::SetBodyStream(std::unique_ptr<InputStream> stream, bool takeLength) {
    m_Bytes.clear();
    m_HasBytes = false;
    m_Stream = std::move(stream);
    if (takeLength && m_Stream) {
        long long size = -1;
        // If the stream cannot tell its size, the earlier length stays in place.
        if (m_Stream->GetSize(size) == kResultSuccess) m_ContentLength = size;
    }
}

std::string HttpResponse::TakeBodyBytes() {
    // A moved-from string has unspecified contents, so ClearBody follows to empty it. A stream
    // body is dropped too, and the result is then empty.
    std::string bytes = std::move(m_Bytes);
    ClearBody();
    return bytes;
}

void HttpResponse::ClearBody() {
    m_Bytes.clear();
    m_HasBytes = false;
    m_Stream.reset();
    m_ContentLength = -1;
}

// Each member is put back by hand to its initial value, so a new member needs a line here as well.
void HttpResponse::Reset() {
    m_StatusCode = 200;
    m_Reason = "OK";
    m_Headers.Clear();
    m_ContentType.clear();
    m_TransferEncoding.clear();
    ClearBody();
    m_OnSent = nullptr;
}

const char* StandardReasonPhrase(int code) {
    switch (code) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 416:
            return "Requested Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        // Codes without a case end up here, so SetStatus(302) without a reason is sent as
        // "Unknown".
        default:
            return "Unknown";
    }
}

std::string StandardErrorPage(int code, std::string_view reason) {
    // Code 404 with the reason "Not <Found>" becomes "404 Not Found", used for both title and
    // heading.
    std::string title = std::to_string(code) + " ";
    for (char c : reason) {
        // Reasons are our own texts, but keep the page well-formed whatever they hold.
        if (c == '<' || c == '>' || c == '&') continue;
        title += c;
    }
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
}

}  // namespace tsm::http
