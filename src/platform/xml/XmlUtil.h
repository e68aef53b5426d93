#pragma once
// Lookups and small builders over pugixml nodes. Network documents spell
// prefixes and, for some hand-written files, element names as they like, so
// lookups can ignore the namespace prefix and letter case.

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::xml {

enum NameMatch : unsigned {
    kMatchExact = 0,
    kMatchIgnoreCase = 1,    // ASCII letters only
    kMatchIgnorePrefix = 2,  // "s:Body" matches "Body"
};

// The part after the last ':' ("u:Browse" -> "Browse").
std::string_view LocalName(std::string_view qualifiedName);
bool NameEquals(std::string_view nodeName, std::string_view name, unsigned match);

pugi::xml_node FindChild(pugi::xml_node parent, std::string_view name, unsigned match = kMatchIgnorePrefix);
std::vector<pugi::xml_node> FindChildren(pugi::xml_node parent, std::string_view name,
                                         unsigned match = kMatchIgnorePrefix);
pugi::xml_attribute FindAttribute(pugi::xml_node node, std::string_view name, unsigned match = kMatchIgnorePrefix);

// Text content of an element (its character data and CDATA children); "" for none.
std::string GetText(pugi::xml_node node);
std::string GetChildText(pugi::xml_node parent, std::string_view name, unsigned match = kMatchIgnorePrefix);
// The same without surrounding white space (hand-written device files indent their values).
std::string GetChildTextTrimmed(pugi::xml_node parent, std::string_view name, unsigned match = kMatchIgnorePrefix);

// Appends <name>text</name> and returns the new element.
pugi::xml_node AppendTextChild(pugi::xml_node parent, const char* name, std::string_view text);

// Escapes & < > " ' for element text and attribute values alike. The text
// comes out as well-formed XML 1.0 whatever went in: a byte that is no part of
// a valid UTF-8 sequence becomes U+FFFD, and characters XML 1.0 does not allow
// (control characters but tab and line ends, U+FFFE, U+FFFF) are left out.
// Tabs and line ends are written as character references, so that a reader
// gets them back from attribute values too.
std::string Escape(std::string_view text);
// The same, appended to `out`.
void AppendEscaped(std::string& out, std::string_view text);
// At least the size of the escaped text: exact for printable ASCII, over by up to
// two bytes for every other byte (room for the answer that is built around it).
std::size_t EscapedSizeBound(std::string_view text);

// One element and everything below it, without a declaration, on one line.
std::string NodeToString(pugi::xml_node node);

}  // namespace tsm::xml
