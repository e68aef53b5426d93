/*
 * Parses DIDL-Lite text with pugixml and copies its values into media objects. ParseDidl checks
 * the raw text first, then loads it and hands each accepted child of the root to ReadObject, which
 * in turn calls ReadResource for every "res" element. Missing or unreadable numbers become the
 * unset values of the model rather than failing the document. Elements are recognised by local
 * name, so the namespace prefixes a server picks do not matter.
 */
#include "platform/upnp/DidlReader.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "platform/http/HttpResult.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/ProtocolInfoMatch.h"

namespace tsm::upnp {

namespace {

// Cuts at the last colon, so "upnp:class" gives "class"; a name without a prefix comes back whole.
std::string LocalName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Searches an upper-cased copy so that any letter case is found. The match is purely textual: the
// sequence also counts inside a comment or a CDATA section.
bool DeclaresDtd(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find("<!DOCTYPE") != std::string::npos || upper.find("<!ENTITY") != std::string::npos;
}

long long ToNumber(const char* text, long long fallback) {
    if (!text || !*text) return fallback;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would make
    // a good number look bad.
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    // Only text without leading digits or out of range falls back; trailing characters are
    // ignored, so "128k" reads as 128.
    if (errno != 0 || end == text) return fallback;
    return value;
}

// Values that do not fit an int, or lie below -1, become -1, the unset mark of the resource
// fields, instead of being cut by the cast.
int ToInt(const char* text) {
    long long value = ToNumber(text, -1);
    return value < -1 || value > 0x7fffffff ? -1 : static_cast<int>(value);
}

void ReadResource(const pugi::xml_node& node, MediaItemResource& resource) {
    resource.uri = node.child_value();
    tsm::str::Trim(resource.uri);
    ProtocolInfo info;
    // On failure the protocol is emptied too, because a default ProtocolInfo would claim
    // "http-get" for a resource that never said so.
    if (ParseProtocolInfo(node.attribute("protocolInfo").value(), info))
        resource.protocolInfo = info;
    else
        resource.protocolInfo = ProtocolInfo("", "*");
    uint32_t seconds = 0;
    // A duration that does not parse leaves the field at kUnsetDuration.
    if (ParseDidlDuration(node.attribute("duration").value(), seconds)) resource.duration = seconds;
    resource.size = ToNumber(node.attribute("size").value(), -1);
    resource.protection = node.attribute("protection").value();
    resource.bitrate = ToInt(node.attribute("bitrate").value());
    resource.bitsPerSample = ToInt(node.attribute("bitsPerSample").value());
    resource.sampleFrequency = ToInt(node.attribute("sampleFrequency").value());
    resource.nrAudioChannels = ToInt(node.attribute("nrAudioChannels").value());
    resource.resolution = node.attribute("resolution").value();
    resource.colorDepth = ToInt(node.attribute("colorDepth").value());
}

// Fills the object from the element's attributes and direct children. A repeated single-valued
// element, such as a second title, replaces the earlier one, while genres, people, album arts and
// resources add up in document order.
void ReadObject(const pugi::xml_node& node, DidlReadObject& object) {
    object.isContainer = LocalName(node.name()) == "container";
    object.objectId = node.attribute("id").value();
    object.parentId = node.attribute("parentID").value();
    object.referenceId = node.attribute("refID").value();
    const std::string restricted = node.attribute("restricted").value();
    // A missing attribute reads as an empty string and so makes the object unrestricted, although
    // the model's default is true.
    object.restricted = restricted == "1" || tsm::str::EqualsNoCase(restricted, "true");
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string name = LocalName(child.name());
        const std::string value = child.child_value();
        if (name == "title")
            object.title = value;
        else if (name == "creator")
            object.creator = value;
        else if (name == "date")
            object.date = value;
        else if (name == "class")
            object.objectClass = {value, child.attribute("name").value()};
        else if (name == "album")
            object.album = value;
        else if (name == "genre")
            object.genres.push_back(value);
        else if (name == "description")
            object.description = value;
        else if (name == "longDescription")
            object.longDescription = value;
        else if (name == "artist")
            object.artists.push_back({value, child.attribute("role").value()});
        else if (name == "actor")
            object.actors.push_back({value, child.attribute("role").value()});
        else if (name == "author")
            object.authors.push_back({value, child.attribute("role").value()});
        else if (name == "albumArtURI")
            object.albumArts.push_back({value, child.attribute("dlna:profileID").value()});
        else if (name == "res") {
            MediaItemResource resource;
            ReadResource(child, resource);
            object.resources.push_back(std::move(resource));
        }
    }
    // Prints this element alone, without added indentation or line breaks. Namespace declarations
    // made on the root are not part of the text, so whoever embeds it has to supply them.
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    object.didl = out.str();
}

}  // namespace

// Reads the fields from left to right with one shared position; "1:02:03.5" gives 3600 + 120 + 3 =
// 3723. The output is written only on success.
bool ParseDidlDuration(const std::string& text, uint32_t& seconds) {
    unsigned long long hours = 0, minutes = 0, secs = 0;
    std::size_t at = 0;
    // Stops after maxDigits, so a surplus digit stays in place and fails the separator check that
    // follows.
    auto digits = [&](unsigned long long& value, std::size_t maxDigits) {
        std::size_t start = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < maxDigits)
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        return at > start;
    };
    // Six hour digits keep the sum within 32 bits: 999999:59:59 is 3599999999 seconds, which is
    // also below kUnsetDuration.
    if (!digits(hours, 6) || at >= text.size() || text[at++] != ':') return false;
    if (!digits(minutes, 2) || at >= text.size() || text[at++] != ':') return false;
    if (!digits(secs, 2) || minutes > 59 || secs > 59) return false;
    if (at < text.size()) {
        if (text[at++] != '.') return false;
        // The fraction may hold digits and slashes, as in ".1/2"; it is dropped, not rounded, so
        // "0:00:01.9" is one second.
        for (; at < text.size(); ++at) {
            if (!std::isdigit(static_cast<unsigned char>(text[at])) && text[at] != '/') return false;
        }
    }
    seconds = static_cast<uint32_t>(hours * 3600 + minutes * 60 + secs);
    return true;
}

int ParseDidl(const std::string& text, std::vector<std::unique_ptr<DidlReadObject>>& objects) {
    objects.clear();
    // The size is tested first, so an oversized text is never copied by DeclaresDtd.
    if (text.size() > kMaxDidlBytes || DeclaresDtd(text)) return kResultInvalidParameters;
    pugi::xml_document document;
    // Only the five predefined entities and character references are read.
    const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
    if (!document.load_buffer(text.data(), text.size(), options)) return kResultInvalidParameters;
    pugi::xml_node root = document.document_element();
    if (LocalName(root.name()) != "DIDL-Lite") return kResultInvalidParameters;
    for (const pugi::xml_node& node : root.children()) {
        if (node.type() != pugi::node_element) continue;
        const std::string name = LocalName(node.name());
        if (name != "item" && name != "container") continue;
        // Reaching the cap is not an error: the first kMaxDidlObjects objects are kept and the
        // call succeeds.
        if (objects.size() >= kMaxDidlObjects) break;
        auto object = std::make_unique<DidlReadObject>();
        ReadObject(node, *object);
        objects.push_back(std::move(object));
    }
    return kResultSuccess;
}

}  // namespace tsm::upnp
