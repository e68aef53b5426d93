/*
 * Parses four-field protocol infos, splits lists of them and decides whether a sink entry accepts
 * a resource. A list goes through SplitProtocolInfoList first, then each entry through
 * ParseProtocolInfo, and the parsed pairs into ProtocolInfoMatches. The functions share no state,
 * and bad input shows as false or an empty result.
 */
#include "platform/upnp/ProtocolInfoMatch.h"

#include "platform/runtime/StringUtil.h"

namespace tsm::upnp {

namespace {

bool HasControlCharacters(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// Cuts parameters off, so "audio/L16;rate=44100" compares as "audio/L16". Without a semicolon find
// gives npos and the whole text is kept.
std::string MimeTypeOf(const std::string& contentFormat) {
    std::string type = contentFormat.substr(0, contentFormat.find(';'));
    tsm::str::Trim(type, " \t");
    return type;
}

bool FieldMatches(const std::string& sink, const std::string& resource) {
    return sink == "*" || resource == "*" || tsm::str::EqualsNoCase(sink, resource);
}

}  // namespace

bool ParseProtocolInfo(const std::string& text, ProtocolInfo& info) {
    if (text.empty() || text.size() > kMaxProtocolInfoLength || HasControlCharacters(text)) return false;
    const std::size_t first = text.find(':');
    if (first == std::string::npos) return false;
    const std::size_t second = text.find(':', first + 1);
    if (second == std::string::npos) return false;
    const std::size_t third = text.find(':', second + 1);
    if (third == std::string::npos) return false;
    ProtocolInfo parsed;
    parsed.protocol = text.substr(0, first);
    parsed.network = text.substr(first + 1, second - first - 1);
    parsed.mime = text.substr(second + 1, third - second - 1);
    // Everything after the third colon belongs to the fourth field, further colons included.
    parsed.extra = text.substr(third + 1);
    if (parsed.protocol.empty() || parsed.network.empty() || parsed.mime.empty() || parsed.extra.empty()) return false;
    // Assigned only once all checks have passed, so a refused text leaves the caller's info as it
    // was.
    info = std::move(parsed);
    return true;
}

std::vector<std::string> SplitProtocolInfoList(const std::string& list) {
    std::vector<std::string> entries;
    if (list.size() > kMaxProtocolInfoListLength) return entries;
    std::string entry;
    auto flush = [&] {
        tsm::str::Trim(entry, " \t\r\n");
        if (!entry.empty()) entries.push_back(entry);
        entry.clear();
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The pair is consumed together, so the comma neither ends the entry nor keeps its
        // backslash: "a\,b,c" gives "a,b" and "c". A backslash before anything else stays in the
        // entry.
        if (list[i] == '\\' && i + 1 < list.size() && list[i + 1] == ',') {
            entry += ',';
            ++i;
        } else if (list[i] == ',') {
            flush();
        } else {
            entry += list[i];
        }
    }
    // The last entry has no comma after it and is stored here.
    flush();
    return entries;
}

std::string GetProtocolInfoParameter(const ProtocolInfo& info, const std::string& name) {
    std::size_t start = 0;
    while (start <= info.extra.size()) {
        std::size_t end = info.extra.find(';', start);
        if (end == std::string::npos) end = info.extra.size();
        const std::string part = info.extra.substr(start, end - start);
        const std::size_t equals = part.find('=');
        if (equals != std::string::npos && tsm::str::EqualsNoCase(part.substr(0, equals), name))
            return part.substr(equals + 1);
        // Steps past the semicolon. When the part was the last one, this is size + 1 and ends the
        // loop.
        start = end + 1;
    }
    return {};
}

bool ProtocolInfoMatches(const ProtocolInfo& sink, const ProtocolInfo& resource) {
    if (!FieldMatches(sink.protocol, resource.protocol)) return false;
    if (!FieldMatches(sink.network, resource.network)) return false;
    if (!FieldMatches(MimeTypeOf(sink.mime), MimeTypeOf(resource.mime))) return false;
    if (sink.extra == "*") return true;
    const std::string profile = GetProtocolInfoParameter(sink, "DLNA.ORG_PN");
    // A sink that names no profile accepts any resource whose first three fields match.
    if (profile.empty()) return true;
    return tsm::str::EqualsNoCase(profile, GetProtocolInfoParameter(resource, "DLNA.ORG_PN"));
}

}  // namespace tsm::upnp
