/*
 * Builds DIDL-Lite text by appending to a caller's string, so one listing grows in a single
 * buffer. Text and attribute values pass through AppendText for escaping, while tag and attribute
 * names are written as given. The caller puts the pieces in order: Header opens the root element,
 * the objects follow, and the closing tag is left to the caller.
 */
#include "platform/upnp/DidlWriter.h"

#include <cstdio>

#include "platform/upnp/DidlFilter.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::upnp::didl {

std::string Header(std::string_view extraNamespaces) {
    std::string header = "<DIDL-Lite xmlns=\"";
    header += kNamespaceDidl;
    header += "\" xmlns:dc=\"";
    header += kNamespaceDc;
    header += "\" xmlns:upnp=\"";
    header += kNamespaceUpnp;
    header += "\" xmlns:dlna=\"";
    header += kNamespaceDlna;
    header += "\"";
    // Goes into the open tag verbatim, so it must start with a blank and hold complete, already
    // escaped xmlns attributes.
    header += extraNamespaces;
    header += ">";
    return header;
}

void AppendText(std::string& out, std::string_view text) { xml::AppendEscaped(out, text); }

void AppendElement(std::string& out, std::string_view tag, std::string_view text) {
    out += '<';
    out += tag;
    out += '>';
    AppendText(out, text);
    out += "</";
    out += tag;
    out += '>';
}

void AppendElement(std::string& out, std::string_view tag, long long number) {
    AppendElement(out, tag, std::to_string(number));
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendText(out, value);
    out += '"';
}

void AppendAttribute(std::string& out, std::string_view name, long long number) {
    AppendAttribute(out, name, std::to_string(number));
}

// Writes one element per person, hence nothing for an empty list; the role attribute appears only
// when it is set.
void AppendPeople(std::string& out, std::string_view tag, const PeopleList& people) {
    for (const PersonRole& person : people) {
        out += '<';
        out += tag;
        if (!person.role.empty()) AppendAttribute(out, "role", person.role);
        out += '>';
        AppendText(out, person.name);
        out += "</";
        out += tag;
        out += '>';
    }
}

void AppendAlbumArts(std::string& out, const std::vector<AlbumArtInfo>& arts) {
    for (const AlbumArtInfo& art : arts) {
        out += "<upnp:albumArtURI";
        if (!art.dlnaProfile.empty()) AppendAttribute(out, "dlna:profileID", art.dlnaProfile);
        out += '>';
        AppendText(out, art.uri);
        out += "</upnp:albumArtURI>";
    }
}

void AppendClass(std::string& out, const ObjectClass& objectClass) {
    out += "<upnp:class";
    if (!objectClass.friendlyName.empty()) AppendAttribute(out, "name", objectClass.friendlyName);
    out += '>';
    AppendText(out, objectClass.type);
    out += "</upnp:class>";
}

// Hours are not padded: 3723 gives "1:02:03.000". Even the largest 32-bit value,
// "1193046:28:15.000", fits the buffer.
std::string FormatDuration(uint32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u.000", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

// Appends to out without clearing it; a blank filter asks the object for every property.
void ToDidl(MediaObject& object, std::string_view filter, std::string& out) {
    object.ToDidl(ConvertFilterToMask(filter), out);
}

}  // namespace tsm::upnp::didl
