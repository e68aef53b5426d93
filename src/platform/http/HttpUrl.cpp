/*
 * Splits http and https URLs into scheme, host, port, path and query, puts them back together, and
 * adds text helpers for percent escapes and dotted IPv4 addresses. Parse does the checking: it
 * cuts the text into views from left to right and sets m_Valid as its last step, and ToString and
 * Resolve depend on that flag. Resolve first tries the reference as a URL of its own and otherwise
 * edits a copy of the base. The class does not call the escape helpers, so callers encode and
 * decode for themselves.
 */
#include "platform/http/HttpUrl.h"

#include <cctype>

#include "platform/runtime/StringUtil.h"

namespace tsm::http {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Resets the object first, so a failed parse keeps nothing of an earlier URL. Fields set before
// the failing check stay filled, which makes IsValid the only sign of success.
bool HttpUrl::Parse(std::string_view text) {
    *this = HttpUrl();
    std::size_t colon = text.find("://");
    if (colon == std::string_view::npos) return false;
    m_Scheme = str::ToLowerAscii(text.substr(0, colon));
    if (m_Scheme == "http")
        m_Port = 80;
    else if (m_Scheme == "https")
        m_Port = 443;
    else
        return false;
    std::string_view rest = text.substr(colon + 3);
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;

    std::string_view host = authority;
    std::string_view port;
    if (authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        // The brackets come off here, so m_Host holds the bare IPv6 address; ToString puts them
        // back when it finds a colon.
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            port = authority.substr(close + 2);
        }
    } else if (std::size_t c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }
    if (host.empty()) return false;
    for (char ch : host) {
        if (std::isspace(static_cast<unsigned char>(ch)) || ch == '/' || ch == '\\') return false;
    }
    if (!port.empty()) {
        unsigned value = 0;
        for (char ch : port) {
            if (ch < '0' || ch > '9') return false;
            value = value * 10 + static_cast<unsigned>(ch - '0');
            // Checked after each digit, so value never passes 655359 and cannot overflow, however
            // long the port text is.
            if (value > 65535) return false;
        }
        if (value == 0) return false;
        m_Port = static_cast<unsigned short>(value);
    }
    m_Host = std::string(host);

    // The fragment is cut first, because a '?' behind the '#' belongs to it and must not start a
    // query.
    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::size_t question = rest.find('?');
    std::string_view path = rest.substr(0, question);
    m_Path = path.empty() ? "/" : std::string(path);
    if (question != std::string_view::npos) m_Query = std::string(rest.substr(question + 1));
    m_Valid = true;
    return true;
}

std::string HttpUrl::ToString() const {
    if (!m_Valid) return {};
    std::string text = m_Scheme + "://";
    text += m_Host.find(':') != std::string::npos ? "[" + m_Host + "]" : m_Host;
    bool defaultPort = (m_Scheme == "http" && m_Port == 80) || (m_Scheme == "https" && m_Port == 443);
    if (!defaultPort) text += ":" + std::to_string(m_Port);
    return text + GetPathAndQuery();
}

HttpUrl HttpUrl::Resolve(std::string_view reference) const {
    HttpUrl absolute(reference);
    if (absolute.IsValid() || !m_Valid) return absolute;
    HttpUrl result = *this;
    std::string_view path = reference;
    result.m_Query.clear();
    if (std::size_t question = path.find('?'); question != std::string_view::npos) {
        result.m_Query = std::string(path.substr(question + 1));
        path = path.substr(0, question);
    }
    if (path.empty()) {
        result.m_Query = result.m_Query.empty() ? m_Query : result.m_Query;
        return result;
    }
    if (path.front() == '/') {
        result.m_Path = std::string(path);
    } else {
        // m_Path of a valid URL starts with '/', so there is a slash to find: base "/dev/desc.xml"
        // and reference "scpd.xml" give "/dev/scpd.xml".
        std::size_t slash = m_Path.rfind('/');
        result.m_Path = m_Path.substr(0, slash + 1) + std::string(path);
    }
    return result;
}

// '%' is escaped as well, so text that is already encoded gets encoded again: "%20" becomes
// "%2520". A space stays as it is unless unsafe lists it.
std::string PercentEncode(std::string_view text, std::string_view unsafe) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // char may be signed; as an unsigned byte, UTF-8 data compares as 128 and up and the shift
        // gives an index of 0-15.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '%' || unsafe.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Works in one pass and does not look at decoded output again, so "%2520" gives "%20", not a
// space.
std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool ParseIPv4(std::string_view text, unsigned& value) {
    unsigned parts[4] = {};
    int part = 0;
    int digits = 0;
    for (char c : text) {
        if (c == '.') {
            // A fourth dot is refused before part could index past parts[3]; the digit count
            // catches empty groups such as "1..2.3".
            if (digits == 0 || ++part > 3) return false;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            // "010" would be octal to the C library (and to libcurl): 8, not 10.
            if (digits == 1 && parts[part] == 0) return false;
            parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
            if (++digits > 3 || parts[part] > 255) return false;
        } else {
            return false;
        }
    }
    if (part != 3 || digits == 0) return false;
    value = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    return true;
}

}  // namespace tsm::http
