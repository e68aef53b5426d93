#pragma once
// SSDP messages: HTTP-formatted datagrams (M-SEARCH and NOTIFY requests, 200 OK
// search answers). Parsing reads untrusted datagrams with a header cap; the
// builders write exactly the fields each message needs.

#include <string>
#include <string_view>
#include <vector>

#include "platform/http/HttpHeaders.h"

namespace tsm::upnp {

class SsdpMessage {
public:
    enum class Kind { kInvalid, kSearch, kNotify, kResponse, kOther };

    // False for anything that is not a well-formed HTTP/1.x header block.
    bool Parse(std::string_view datagram);

    Kind GetKind() const { return m_Kind; }
    const std::string& GetMethod() const { return m_Method; }  // requests
    int GetStatusCode() const { return m_StatusCode; }         // answers
    const http::HttpHeaders& GetHeaders() const { return m_Headers; }
    std::string Get(std::string_view name) const { return m_Headers.Get(name); }

    // "uuid:X::type" or "uuid:X" -> "X"; "" when the USN has no uuid.
    std::string GetUuid() const;
    // max-age of CACHE-CONTROL in seconds, or fallback.
    int GetMaxAge(int fallback) const;

private:
    Kind m_Kind = Kind::kInvalid;
    std::string m_Method;
    int m_StatusCode = 0;
    http::HttpHeaders m_Headers;
};

// Pieces of a device's announcement: each notification type with its USN.
struct SsdpTarget {
    std::string nt;   // "upnp:rootdevice", "uuid:X", a device or service type
    std::string usn;  // "uuid:X::upnp:rootdevice", "uuid:X", "uuid:X::<type>"
};

std::string BuildSsdpNotify(const SsdpTarget& target, bool byebye, const std::string& location, int leaseSeconds,
                            const std::string& serverText);
std::string BuildSsdpSearchResponse(const SsdpTarget& target, const std::string& location, int leaseSeconds,
                                    const std::string& serverText, const std::string& date);
std::string BuildSsdpSearchRequest(const std::string& target, int mx, const std::string& userAgent);

// Whether a search target asks for a notification type of ours. Types compare
// with their version: a search for version 1 is answered by version 1 or later.
bool SsdpTargetMatches(const std::string& searchTarget, const std::string& nt);

}  // namespace tsm::upnp
