#pragma once
// http:// and https:// URLs as the UPnP layer meets them: descriptions, SCPD,
// control and event URLs, callbacks and icons. Path and query stay as written
// (percent-encoded).

#include <string>
#include <string_view>

namespace tsm::http {

class HttpUrl {
public:
    HttpUrl() = default;
    // Parse() of the text; IsValid() tells whether it worked.
    explicit HttpUrl(std::string_view text) { Parse(text); }

    // Accepts "http://host[:port][/path][?query]" and https; host may be a name,
    // an IPv4 address or a bracketed IPv6 address. No user info.
    bool Parse(std::string_view text);
    bool IsValid() const { return m_Valid; }

    const std::string& GetScheme() const { return m_Scheme; }
    const std::string& GetHost() const { return m_Host; }
    unsigned short GetPort() const { return m_Port; }
    const std::string& GetPath() const { return m_Path; }    // at least "/"
    const std::string& GetQuery() const { return m_Query; }  // without '?'
    // Path and query as sent in a request line.
    std::string GetPathAndQuery() const { return m_Query.empty() ? m_Path : m_Path + "?" + m_Query; }
    std::string ToString() const;

    // A reference resolved against this URL: absolute URLs stand as they are,
    // "/x" replaces the path, "x" replaces the last path segment.
    HttpUrl Resolve(std::string_view reference) const;

private:
    bool m_Valid = false;
    std::string m_Scheme;
    std::string m_Host;
    unsigned short m_Port = 0;
    std::string m_Path = "/";
    std::string m_Query;
};

// Percent-encodes control characters, bytes above 127, '%' and every character of unsafe.
std::string PercentEncode(std::string_view text, std::string_view unsafe);
// Decodes %XX; an incomplete or non-hex escape stays as written.
std::string PercentDecode(std::string_view text);

// A dotted IPv4 text with four decimal numbers of 0-255 without leading zeros
// (which other parsers read as octal); value in host order.
bool ParseIPv4(std::string_view text, unsigned& value);

}  // namespace tsm::http
