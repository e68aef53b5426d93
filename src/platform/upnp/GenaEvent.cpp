/*
 * Translates between state variables and the XML texts of UPnP eventing, and reads the lease time
 * from a TIMEOUT header. Both parsers append to the caller's vector and match the root element's
 * name without its namespace prefix. They stop once the vector holds kMaxVariables entries,
 * counting those it came with, and still return true.
 */
#include "platform/upnp/GenaEvent.h"

#include "platform/runtime/StringUtil.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::upnp {

namespace {
constexpr std::size_t kMaxEventBytes = 1024 * 1024;
constexpr std::size_t kMaxVariables = 512;
}  // namespace

int ParseGenaTimeout(const std::string& header, int fallback, int maximum) {
    if (header.size() <= 7 || !str::StartsWithNoCase(header, "Second-")) return fallback;
    long value = 0;
    for (std::size_t i = 7; i < header.size(); ++i) {
        if (header[i] < '0' || header[i] > '9') return fallback;
        value = value * 10 + (header[i] - '0');
        // Capping inside the loop keeps the number from overflowing on a long row of digits. With
        // maximum 300, "Second-1800" goes through 1, 18, 180 and 1800, then returns 300.
        if (value > maximum) return maximum;
    }
    // "Second-0" ends here with 0 and gets the fallback, so a lease is never zero unless the
    // caller passes such a limit.
    return value > 0 ? static_cast<int>(value) : fallback;
}

std::string BuildPropertySet(const std::vector<StateVariable>& variables) {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">";
    for (const StateVariable& variable : variables) {
        // The name becomes a tag unescaped, so it must be a valid XML name. The value may be any
        // text, even a whole LastChange document.
        body += "<e:property><" + variable.name + ">" + xml::Escape(variable.value) + "</" + variable.name +
                "></e:property>";
    }
    return body + "</e:propertyset>";
}

bool ParsePropertySet(const std::string& body, std::vector<StateVariable>& variables) {
    xml::XmlDocument document;
    if (!document.Parse(body, kMaxEventBytes)) return false;
    if (!xml::NameEquals(document.Root().name(), "propertyset", xml::kMatchIgnorePrefix)) return false;
    for (pugi::xml_node property : xml::FindChildren(document.Root(), "property")) {
        // A property may hold several elements; each becomes a variable of its own, and text
        // between them is skipped.
        for (pugi::xml_node element = property.first_child(); element; element = element.next_sibling()) {
            if (element.type() != pugi::node_element) continue;
            if (variables.size() >= kMaxVariables) return true;
            StateVariable variable;
            variable.name = std::string(xml::LocalName(element.name()));
            variable.value = xml::GetText(element);
            variables.push_back(std::move(variable));
        }
    }
    return true;
}

bool UnpackLastChange(const std::string& lastChange, std::vector<StateVariable>& variables) {
    xml::XmlDocument document;
    if (!document.Parse(lastChange, kMaxEventBytes)) return false;
    if (!xml::NameEquals(document.Root().name(), "Event", xml::kMatchIgnorePrefix)) return false;
    pugi::xml_node instance = xml::FindChild(document.Root(), "InstanceID");
    if (!instance) return false;
    for (pugi::xml_node element = instance.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element) continue;
        if (variables.size() >= kMaxVariables) break;
        // Per-channel values (Volume, Mute): the Master channel is the one that counts.
        pugi::xml_attribute channel = xml::FindAttribute(element, "channel");
        // Elements without a channel attribute pass. Of a Volume for LF and one for Master, only
        // the second is kept.
        if (channel && !str::EqualsNoCase(channel.value(), "Master")) continue;
        StateVariable variable;
        variable.name = std::string(xml::LocalName(element.name()));
        variable.value = xml::FindAttribute(element, "val").value();
        variables.push_back(std::move(variable));
    }
    return true;
}

}  // namespace tsm::upnp
