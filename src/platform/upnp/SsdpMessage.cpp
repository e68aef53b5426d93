/*
 * Parses SSDP datagrams with Beast's HTTP parser and writes outgoing ones as plain text. Parse
 * picks the response or request parser by the first bytes, feeds it through Feed and copies the
 * fields into the message, which GetUuid and GetMaxAge then read. The builders share no state with
 * it. SsdpTargetMatches decides whether a search target covers one of our types, comparing
 * versions through SplitVersion.
 */
#include "platform/upnp/SsdpMessage.h"

#include "platform/runtime/StringUtil.h"

// Beast's parser trips g++'s flow analysis in sanitizer builds (a boost::optional
// it fills before reading); the warning is about the library, not this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#pragma GCC diagnostic pop

#include <cctype>

namespace tsm::upnp {

namespace {

namespace bhttp = boost::beast::http;
constexpr std::size_t kHeaderLimit = 8192;

// A template because Beast's request and response parsers are different types. It works on a copy
// of the datagram, since the end of the header block may have to be added.
template <class Parser>
bool Feed(Parser& parser, std::string_view datagram) {
    parser.header_limit(kHeaderLimit);
    parser.eager(true);
    boost::system::error_code ec;
    std::string text(datagram);
    // Some stacks leave out the empty line that ends the header block.
    if (text.size() < 4 || text.compare(text.size() - 4, 4, "\r\n\r\n") != 0) {
        // Text ending in "MX: 3\r\n" needs one more line end, text ending in "MX: 3" needs two.
        // Without the empty line the parser would still be waiting for further fields.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
            text += "\r\n";
        else
            text += "\r\n\r\n";
    }
    parser.put(boost::asio::buffer(text), ec);
    return !ec && parser.is_header_done();
}

template <class Fields>
void CopyFields(const Fields& fields, http::HttpHeaders& headers) {
    for (const auto& field : fields) {
        headers.Add(std::string_view(field.name_string().data(), field.name_string().size()),
                    std::string_view(field.value().data(), field.value().size()));
    }
}

// "urn:schemas-upnp-org:device:MediaServer:2" -> prefix "...:MediaServer", version 2.
bool SplitVersion(const std::string& type, std::string& prefix, long& version) {
    std::size_t colon = type.rfind(':');
    if (colon == std::string::npos || colon + 1 >= type.size()) return false;
    version = 0;
    for (std::size_t i = colon + 1; i < type.size(); ++i) {
        // The bound is tested before each new digit, so the number never exceeds 1000009 and
        // cannot overflow a long. An empty version, as in "a:b:", was already turned down above.
        if (!std::isdigit(static_cast<unsigned char>(type[i])) || version > 100000) return false;
        version = version * 10 + (type[i] - '0');
    }
    prefix = type.substr(0, colon);
    return true;
}

}  // namespace

bool SsdpMessage::Parse(std::string_view datagram) {
    *this = SsdpMessage();
    // The message was reset first, so a failed parse leaves kInvalid and no fields of an earlier
    // datagram. An empty datagram simply compares unequal and goes to the request parser.
    if (datagram.compare(0, 5, "HTTP/") == 0) {
        bhttp::response_parser<bhttp::empty_body> parser;
        parser.skip(true);  // answers carry no body
        if (!Feed(parser, datagram)) return false;
        m_StatusCode = static_cast<int>(parser.get().result_int());
        CopyFields(parser.get(), m_Headers);
        m_Kind = Kind::kResponse;
        return true;
    }
    bhttp::request_parser<bhttp::empty_body> parser;
    if (!Feed(parser, datagram)) return false;
    m_Method = std::string(parser.get().method_string());
    CopyFields(parser.get(), m_Headers);
    // Other methods still parse successfully; callers have to look at the kind, not just at the
    // return value.
    if (m_Method == "M-SEARCH")
        m_Kind = Kind::kSearch;
    else if (m_Method == "NOTIFY")
        m_Kind = Kind::kNotify;
    else
        m_Kind = Kind::kOther;
    return true;
}

std::string SsdpMessage::GetUuid() const {
    std::string usn = Get("USN");
    if (!str::StartsWithNoCase(usn, "uuid:")) return {};
    // The search starts at 5, just past "uuid:". For "uuid:X::upnp:rootdevice" it finds 6, and the
    // length 6 - 5 leaves "X".
    std::size_t end = usn.find("::", 5);
    return usn.substr(5, end == std::string::npos ? std::string::npos : end - 5);
}

int SsdpMessage::GetMaxAge(int fallback) const {
    std::string control = str::ToLowerAscii(Get("CACHE-CONTROL"));
    std::size_t at = control.find("max-age");
    if (at == std::string::npos) return fallback;
    // Looking for the sign from "max-age" onwards skips other directives: "no-cache=1, max-age =
    // 1800" gives 1800.
    at = control.find('=', at);
    if (at == std::string::npos) return fallback;
    ++at;
    while (at < control.size() && control[at] == ' ') ++at;
    long value = 0;
    bool any = false;
    while (at < control.size() && std::isdigit(static_cast<unsigned char>(control[at]))) {
        value = value * 10 + (control[at++] - '0');
        any = true;
        // Values are capped at a week, 604800 seconds. Returning inside the loop also stops a long
        // run of digits from overflowing.
        if (value > 86400 * 7) return 86400 * 7;
    }
    // No digit after the sign means fallback, whereas an explicit 0 is returned as 0.
    return any ? static_cast<int>(value) : fallback;
}

std::string BuildSsdpNotify(const SsdpTarget& target, bool byebye, const std::string& location, int leaseSeconds,
                            const std::string& serverText) {
    std::string text = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n";
    // A byebye carries neither lifetime, location nor server text, so those arguments are ignored
    // for it.
    if (!byebye) {
        text += "CACHE-CONTROL: max-age=" + std::to_string(leaseSeconds) + "\r\n";
        text += "LOCATION: " + location + "\r\n";
    }
    text += "NT: " + target.nt + "\r\n";
    text += byebye ? "NTS: ssdp:byebye\r\n" : "NTS: ssdp:alive\r\n";
    if (!byebye) text += "SERVER: " + serverText + "\r\n";
    text += "USN: " + target.usn + "\r\n\r\n";
    return text;
}

std::string BuildSsdpSearchResponse(const SsdpTarget& target, const std::string& location, int leaseSeconds,
                                    const std::string& serverText, const std::string& date) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=" + std::to_string(leaseSeconds) + "\r\nDATE: " + date +
           "\r\nEXT: \r\nLOCATION: " + location + "\r\nSERVER: " + serverText + "\r\nST: " + target.nt +
           "\r\nUSN: " + target.usn + "\r\n\r\n";
}

std::string BuildSsdpSearchRequest(const std::string& target, int mx, const std::string& userAgent) {
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: " + std::to_string(mx) +
           "\r\nST: " + target + "\r\nUser-Agent: " + userAgent + "\r\n\r\n";
}

bool SsdpTargetMatches(const std::string& searchTarget, const std::string& nt) {
    if (searchTarget == "ssdp:all") return true;
    if (searchTarget == nt) return true;
    // Only URNs have versions to compare; a "uuid:" or "upnp:rootdevice" target must have matched
    // exactly above.
    if (searchTarget.compare(0, 4, "urn:") != 0 || nt.compare(0, 4, "urn:") != 0) return false;
    std::string wantedPrefix, ourPrefix;
    long wantedVersion = 0, ourVersion = 0;
    // If ours is "...:MediaServer:2", searches for versions 1 and 2 match and one for 3 does not.
    return SplitVersion(searchTarget, wantedPrefix, wantedVersion) && SplitVersion(nt, ourPrefix, ourVersion) &&
           wantedPrefix == ourPrefix && wantedVersion <= ourVersion;
}

}  // namespace tsm::upnp
