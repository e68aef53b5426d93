#include "platform/xml/XmlUtil.h"

#include <sstream>

#include "platform/runtime/StringUtil.h"

namespace tsm::xml {

std::string_view LocalName(std::string_view qualifiedName) {
    std::size_t colon = qualifiedName.rfind(':');
    return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

bool NameEquals(std::string_view nodeName, std::string_view name, unsigned match) {
    if (match & kMatchIgnorePrefix) {
        // A prefixed query ("dlna:X_DLNADOC") still compares whole names.
        if (name.find(':') == std::string_view::npos) nodeName = LocalName(nodeName);
    }
    return (match & kMatchIgnoreCase) ? str::EqualsNoCase(nodeName, name) : nodeName == name;
}

pugi::xml_node FindChild(pugi::xml_node parent, std::string_view name, unsigned match) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && NameEquals(child.name(), name, match)) return child;
    }
    return {};
}

std::vector<pugi::xml_node> FindChildren(pugi::xml_node parent, std::string_view name, unsigned match) {
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && NameEquals(child.name(), name, match)) found.push_back(child);
    }
    return found;
}

pugi::xml_attribute FindAttribute(pugi::xml_node node, std::string_view name, unsigned match) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (NameEquals(attribute.name(), name, match)) return attribute;
    }
    return {};
}

std::string GetText(pugi::xml_node node) {
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    }
    return text;
}

std::string GetChildText(pugi::xml_node parent, std::string_view name, unsigned match) {
    return GetText(FindChild(parent, name, match));
}

std::string GetChildTextTrimmed(pugi::xml_node parent, std::string_view name, unsigned match) {
    std::string text = GetChildText(parent, name, match);
    return str::Trim(text);
}

pugi::xml_node AppendTextChild(pugi::xml_node parent, const char* name, std::string_view text) {
    pugi::xml_node child = parent.append_child(name);
    if (!text.empty()) child.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
    return child;
}

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string NodeToString(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

}  // namespace tsm::xml
