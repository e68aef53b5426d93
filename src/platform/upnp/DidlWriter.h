#pragma once
// Pieces of DIDL-Lite text, appended to one growing string: elements and
// attributes with their values escaped, the people lists with their roles, the
// duration form and the envelope. No blanks or line breaks are written between
// pieces.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/upnp/DidlObject.h"

namespace tsm::upnp::didl {

constexpr const char* kNamespaceDidl = "urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/";
constexpr const char* kNamespaceDc = "http://purl.org/dc/elements/1.1/";
constexpr const char* kNamespaceUpnp = "urn:schemas-upnp-org:metadata-1-0/upnp/";
constexpr const char* kNamespaceDlna = "urn:schemas-dlna-org:metadata-1-0/";
constexpr const char* kFooter = "</DIDL-Lite>";

// The start tag of the envelope with the four standard namespaces, then
// `extraNamespaces` (" xmlns:x=\"...\"" pieces) as they are.
std::string Header(std::string_view extraNamespaces = {});

// Escaped text; every value goes through it, URLs and class names too.
void AppendText(std::string& out, std::string_view text);
// <tag>text</tag>, the text escaped.
void AppendElement(std::string& out, std::string_view tag, std::string_view text);
void AppendElement(std::string& out, std::string_view tag, long long number);
// ` name="value"`, the value escaped.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value);
void AppendAttribute(std::string& out, std::string_view name, long long number);
// One element per person: <tag role="...">name</tag>, the role only when set.
void AppendPeople(std::string& out, std::string_view tag, const PeopleList& people);

// One <upnp:albumArtURI> per entry, with its dlna:profileID when set.
void AppendAlbumArts(std::string& out, const std::vector<AlbumArtInfo>& arts);
// <upnp:class name="...">type</upnp:class>, the name only when set.
void AppendClass(std::string& out, const ObjectClass& objectClass);

// "H:MM:SS.000": hours without leading zero.
std::string FormatDuration(uint32_t seconds);

// The object's element as the Filter asks for it.
void ToDidl(MediaObject& object, std::string_view filter, std::string& out);

}  // namespace tsm::upnp::didl
