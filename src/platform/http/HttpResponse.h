#pragma once
// A response under construction by a request handler.
//
// Framing is the server's (HttpServer.h): the handler sets status, header fields
// and an entity. The entity has a content type, a length and a body of bytes or
// a stream. A "Content-Length" field that the handler sets itself is sent as it
// stands and wins over the entity length, so a handler may announce more than
// the body holds; the server then sends what there is and closes the connection.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/HttpHeaders.h"
#include "platform/http/InputStream.h"

namespace tsm::http {

class HttpResponse {
public:
    HttpResponse() = default;
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;

    int GetStatusCode() const { return m_StatusCode; }
    const std::string& GetReasonPhrase() const { return m_Reason; }
    // An empty reason takes the usual phrase of the code.
    void SetStatus(int code, std::string_view reason = {});

    HttpHeaders& GetHeaders() { return m_Headers; }
    const HttpHeaders& GetHeaders() const { return m_Headers; }

    // The entity.
    const std::string& GetContentType() const { return m_ContentType; }
    void SetContentType(std::string type) { m_ContentType = std::move(type); }
    // -1: unknown.
    long long GetContentLength() const { return m_ContentLength; }
    void SetContentLength(long long length) { m_ContentLength = length; }
    // Recorded only: the server never chunk-encodes; a body without a length is
    // ended by closing the connection.
    const std::string& GetTransferEncoding() const { return m_TransferEncoding; }
    void SetTransferEncoding(std::string encoding) { m_TransferEncoding = std::move(encoding); }

    // A body of bytes; the entity length becomes their count.
    void SetBody(std::string bytes);
    // A body read from a stream. Without takeLength the entity length stays as it
    // is, which is how a body of still unknown size is sent.
    void SetBodyStream(std::unique_ptr<InputStream> stream, bool takeLength = false);
    bool HasBody() const { return m_HasBytes || m_Stream != nullptr; }
    bool HasBodyBytes() const { return m_HasBytes; }
    const std::string& GetBodyBytes() const { return m_Bytes; }
    // The body's bytes, handed over; the response has no body afterwards.
    std::string TakeBodyBytes();
    InputStream* GetBodyStream() const { return m_Stream.get(); }
    void ClearBody();

    // Called by the server once the whole response has been written.
    void SetOnSent(std::function<void()> callback) { m_OnSent = std::move(callback); }
    const std::function<void()>& GetOnSent() const { return m_OnSent; }

    // Back to 200 "OK" without fields or entity.
    void Reset();

private:
    int m_StatusCode = 200;
    std::string m_Reason = "OK";
    HttpHeaders m_Headers;
    std::string m_ContentType;
    long long m_ContentLength = -1;
    std::string m_TransferEncoding;
    bool m_HasBytes = false;
    std::string m_Bytes;
    std::unique_ptr<InputStream> m_Stream;
    std::function<void()> m_OnSent;
};

// The usual reason phrase of a status code ("Not Found"); "Unknown" otherwise.
const char* StandardReasonPhrase(int code);
// A small HTML page that names the status, sent with refusals.
std::string StandardErrorPage(int code, std::string_view reason);

}  // namespace tsm::http
