#pragma once
// A request as the server received it (or as a test builds it): the method text
// as sent, the raw target split into path and query (both still percent-encoded),
// the header fields and the body.

#include <string>
#include <string_view>

#include "platform/http/HttpHeaders.h"
#include "platform/runtime/StringUtil.h"

namespace tsm::http {

class HttpRequest {
public:
    HttpRequest() = default;
    HttpRequest(std::string method, std::string target) : m_Method(std::move(method)) { SetTarget(std::move(target)); }

    const std::string& GetMethod() const { return m_Method; }
    void SetMethod(std::string method) { m_Method = std::move(method); }
    // Compares the method ignoring case ("get" is GET).
    bool IsMethod(std::string_view method) const { return str::EqualsNoCase(m_Method, method); }

    const std::string& GetTarget() const { return m_Target; }
    // The target as received; the path is what comes before '?', the query what follows it.
    void SetTarget(std::string target);
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetQuery() const { return m_Query; }
    // An absolute-form target ("http://host:port/path") names a host of its own,
    // which overrides the Host field; "" for the usual "/path" form.
    bool IsAbsoluteForm() const { return m_AbsoluteForm; }
    const std::string& GetTargetAuthority() const { return m_Authority; }

    // 10 for HTTP/1.0, 11 for HTTP/1.1.
    int GetVersion() const { return m_Version; }
    void SetVersion(int version) { m_Version = version; }

    HttpHeaders& GetHeaders() { return m_Headers; }
    const HttpHeaders& GetHeaders() const { return m_Headers; }

    const std::string& GetBody() const { return m_Body; }
    void SetBody(std::string body) { m_Body = std::move(body); }

private:
    std::string m_Method = "GET";
    std::string m_Target = "/";
    std::string m_Path = "/";
    std::string m_Query;
    bool m_AbsoluteForm = false;
    std::string m_Authority;
    int m_Version = 11;
    HttpHeaders m_Headers;
    std::string m_Body;
};

// Where a request came in and from whom; addresses as dotted text.
struct HttpRequestContext {
    std::string localAddress;
    unsigned short localPort = 0;
    std::string remoteAddress;
    unsigned short remotePort = 0;
};

}  // namespace tsm::http
