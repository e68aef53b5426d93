/*
 * Reads and writes the SOAP envelopes of UPnP actions for both sides of a call. A server takes the
 * header and body apart with ParseSoapActionHeader and ParseSoapRequest and answers with
 * BuildSoapResponse or BuildSoapFault; a client sends BuildSoapRequest and feeds the answer to
 * ParseSoapResponse, which puts the output values or the error into the same Action. Both parsers
 * find the action element through BodyElement and compare or store names without their prefix,
 * since each sender picks its own. Argument values are escaped on writing.
 */
#include "platform/upnp/Soap.h"

#include "platform/http/HttpResult.h"
#include "platform/runtime/StringPool.h"
#include "platform/upnp/Action.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::upnp {

namespace {

constexpr std::size_t kMaxSoapBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxRequestArguments = 128;

// Declares the prefix "s" that the closing text and the fault elements also use, so the three have
// to change together.
const char kEnvelopeStart[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
const char kEnvelopeEnd[] = "</s:Body></s:Envelope>";

// The element inside Envelope/Body, or an empty node.
pugi::xml_node BodyElement(const xml::XmlDocument& document) {
    pugi::xml_node envelope = document.Root();
    if (!xml::NameEquals(envelope.name(), "Envelope", xml::kMatchIgnorePrefix)) return {};
    pugi::xml_node body = xml::FindChild(envelope, "Body");
    // Skips whitespace text and comments, which may stand before the action element.
    for (pugi::xml_node child = body.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) return child;
    }
    return {};
}

// The namespace URI an element's prefix (or default namespace) stands for, looked
// up on the element and its ancestors.
std::string NamespaceOf(pugi::xml_node element) {
    std::string name = element.name();
    std::size_t colon = name.find(':');
    // For "u:Play" this is "xmlns:u"; a name without a prefix looks for plain "xmlns".
    std::string attribute = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    // Goes from the inside out, so the nearest declaration wins, as XML scoping requires. The
    // document node above the root is no element and ends the walk.
    for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent()) {
        if (pugi::xml_attribute declared = node.attribute(attribute.c_str())) return declared.value();
    }
    return {};
}

// Appended in place: a Browse result is a DIDL text of up to some hundred KB (MBs
// for a renderer without the size limit), escaped once more here.
void AppendArgumentsXml(std::string& text, const Action& action, bool out) {
    for (const Action::Argument& argument : action.GetArguments()) {
        // An Action holds inputs and outputs in one list; a request writes the inputs and a
        // response the outputs, each in list order.
        if (argument.out != out) continue;
        text += '<';
        text += argument.name;
        text += '>';
        xml::AppendEscaped(text, argument.value);
        text += "</";
        text += argument.name;
        text += '>';
    }
}

std::string ArgumentsXml(const Action& action, bool out) {
    std::string text;
    AppendArgumentsXml(text, action, out);
    return text;
}

}  // namespace

// Strips blanks and quotes at both ends, then splits at the last '#':
// "urn:schemas-upnp-org:service:AVTransport:1#Play" gives the type before the '#' and "Play".
// Without a '#', or with nothing on one side of it, the outputs stay untouched.
bool ParseSoapActionHeader(const std::string& header, std::string& serviceType, std::string& actionName) {
    std::string text = header;
    std::size_t start = text.find_first_not_of(" \t\"");
    std::size_t end = text.find_last_not_of(" \t\"");
    if (start == std::string::npos) return false;
    text = text.substr(start, end - start + 1);
    std::size_t hash = text.rfind('#');
    if (hash == std::string::npos || hash == 0 || hash + 1 == text.size()) return false;
    serviceType = text.substr(0, hash);
    actionName = text.substr(hash + 1);
    return true;
}

// On false, error holds the reason. The request may be partly filled by then, as names and
// arguments are stored while reading, so it must not be used.
bool ParseSoapRequest(const std::string& body, SoapRequest& request, std::string& error) {
    xml::XmlDocument document;
    if (!document.Parse(body, kMaxSoapBytes)) {
        error = document.GetError();
        return false;
    }
    pugi::xml_node action = BodyElement(document);
    if (!action) {
        error = "no action element in the envelope";
        return false;
    }
    request.actionName = std::string(xml::LocalName(action.name()));
    request.serviceType = NamespaceOf(action);
    request.arguments.clear();
    for (pugi::xml_node argument = action.first_child(); argument; argument = argument.next_sibling()) {
        // Indentation between the arguments shows up as text nodes, which are no arguments.
        if (argument.type() != pugi::node_element) continue;
        if (request.arguments.size() >= kMaxRequestArguments) {
            error = "too many arguments";
            return false;
        }
        // Arguments keep their order, and a repeated name is kept twice.
        request.arguments.emplace_back(std::string(xml::LocalName(argument.name())), xml::GetText(argument));
    }
    return true;
}

std::string BuildSoapResponse(const Action& action, const std::string& serviceType) {
    // Computes an upper bound first so the large text need not grow, and be copied, while it is
    // appended to. The 512 covers the fixed envelope and tag text.
    size_t size = 512 + 2 * action.GetName().size() + xml::EscapedSizeBound(serviceType);
    for (const Action::Argument& argument : action.GetArguments())
        if (argument.out) size += 2 * argument.name.size() + 5 + xml::EscapedSizeBound(argument.value);
    std::string text = str::StringPool::Shared().Take(size);
    text += kEnvelopeStart;
    text += "<u:";
    text += action.GetName();
    text += "Response xmlns:u=\"";
    xml::AppendEscaped(text, serviceType);
    text += "\">";
    AppendArgumentsXml(text, action, true);
    text += "</u:";
    text += action.GetName();
    text += "Response>";
    text += kEnvelopeEnd;
    return text;
}

std::string BuildSoapFault(int code, const std::string& description) {
    // One operand has to be a std::string for + to join the pieces, as two character arrays can't
    // be added.
    return kEnvelopeStart +
           std::string(
               "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
               "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>") +
           std::to_string(code) + "</errorCode><errorDescription>" + xml::Escape(description) +
           "</errorDescription></UPnPError></detail></s:Fault>" + kEnvelopeEnd;
}

std::string BuildSoapRequest(const Action& action, const std::string& serviceType) {
    return kEnvelopeStart + std::string("<u:") + action.GetName() + " xmlns:u=\"" + xml::Escape(serviceType) + "\">" +
           ArgumentsXml(action, false) + "</u:" + action.GetName() + ">" + kEnvelopeEnd;
}

// On any failure the action carries an error code, 501 where the answer gives no usable one. On
// success each child element is handed to the action as an argument value.
int ParseSoapResponse(const std::string& body, Action& action) {
    xml::XmlDocument document;
    if (!document.Parse(body, kMaxSoapBytes)) {
        action.SetError(501, "Action Failed");
        return kResultFailure;
    }
    pugi::xml_node element = BodyElement(document);
    // Checked before the response name, because a fault also arrives as the body's element and
    // carries the device's own error code.
    if (xml::NameEquals(element.name(), "Fault", xml::kMatchIgnorePrefix)) {
        pugi::xml_node error = xml::FindChild(xml::FindChild(element, "detail"), "UPnPError");
        int code = 0;
        std::string codeText = xml::GetChildText(error, "errorCode");
        for (char c : codeText) {
            // Non-digits are skipped, so blanks around "714" do no harm. Digits stop counting once
            // the code reaches 100000, which keeps it at 999999 or less and clear of overflow.
            if (c >= '0' && c <= '9' && code < 100000) code = code * 10 + (c - '0');
        }
        // Zero means that no digits were found or that the device sent 0; neither tells the caller
        // what failed.
        action.SetError(code == 0 ? 501 : code, xml::GetChildText(error, "errorDescription"));
        return kResultFailure;
    }
    // An empty body ends here too, since an empty node has an empty name.
    if (!xml::NameEquals(element.name(), action.GetName() + "Response", xml::kMatchIgnorePrefix)) {
        action.SetError(501, "Action Failed");
        return kResultFailure;
    }
    for (pugi::xml_node argument = element.first_child(); argument; argument = argument.next_sibling()) {
        if (argument.type() == pugi::node_element)
            action.SetArgumentValue(std::string(xml::LocalName(argument.name())), xml::GetText(argument));
    }
    return kResultSuccess;
}

}  // namespace tsm::upnp
