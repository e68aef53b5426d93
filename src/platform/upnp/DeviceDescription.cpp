/*
 * Turns the XML of a device description into a tree of DeviceData. ParseDeviceDescription checks
 * the location and the document, settles the base URL and hands the root device element to
 * ParseDevice, which fills one device and calls itself for those embedded in it. A Context passes
 * through the recursion by reference, carrying the base, the host that service URLs must name and
 * the count of embedded devices so far. Elements are matched without regard to prefix or case.
 */
#include "platform/upnp/DeviceDescription.h"

#include "platform/http/HttpResult.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/BlankRuns.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/UpnpLog.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::upnp {

namespace {

constexpr unsigned kMatch = xml::kMatchIgnorePrefix | xml::kMatchIgnoreCase;
constexpr std::size_t kMaxIcons = 32;
constexpr std::size_t kMaxServices = 32;
// Counted over the whole tree, while the icon and service caps hold per device.
constexpr int kMaxEmbeddedDevices = 16;
// The root has depth 0, so devices down to depth 4 are read and a deviceList found at depth 4 is
// passed over.
constexpr int kMaxDepth = 4;

std::string Text(pugi::xml_node parent, const char* name) { return xml::GetChildTextTrimmed(parent, name, kMatch); }

// Names are stored in databases and shown in captions and menus: a description's
// few hundred kilobytes must not become one caption, nor a run of blanks push what
// follows a name (its address) out of sight.
std::string Name(pugi::xml_node parent, const char* name) {
    return str::Utf8Shorten(str::CollapseBlankRuns(Text(parent, name)), kMaxDeviceNameChars);
}

// Reads the leading digits and stops at the first other character: "48px" gives 48, "" and "-5"
// give 0. Once the value is above 100000 no further digit is taken, so it cannot pass 1000009 and
// the multiplication cannot overflow.
int Number(const std::string& text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        if (value > 100000) return value;
        value = value * 10 + (c - '0');
    }
    return value;
}

struct Context {
    http::HttpUrl base;
    std::string host;  // of the description
    // Raised before an embedded device is parsed, so one without a UDN uses up a place too.
    int embedded = 0;
};

// False means the device has no UDN: at the root this fails the whole document, an embedded device
// is skipped with what lies below it. By then `device` is partly filled, so a caller must discard
// it.
bool ParseDevice(pugi::xml_node node, Context& context, int depth, DeviceData& device) {
    device.SetType(Text(node, "deviceType"));
    device.SetFriendlyName(Name(node, "friendlyName"));
    device.SetManufacturer(Name(node, "manufacturer"));
    device.SetManufacturerURL(Text(node, "manufacturerURL"));
    device.SetModelDescription(Name(node, "modelDescription"));
    device.SetModelName(Name(node, "modelName"));
    device.SetModelNumber(Name(node, "modelNumber"));
    device.SetModelURL(Text(node, "modelURL"));
    device.SetSerialNumber(Name(node, "serialNumber"));
    device.SetUPC(Name(node, "UPC"));
    device.SetPresentationURL(Text(node, "presentationURL"));
    std::string udn = Text(node, "UDN");
    if (udn.size() > 5 && str::StartsWithNoCase(udn, "uuid:")) udn = udn.substr(5);
    if (udn.empty()) return false;
    device.SetUUID(udn);
    device.SetURLBase(context.base.ToString());

    std::vector<std::string> docs;
    for (pugi::xml_node doc : xml::FindChildren(node, "X_DLNADOC", kMatch)) docs.push_back(xml::GetText(doc));
    device.SetDlnaDocs(std::move(docs));

    for (pugi::xml_node icon : xml::FindChildren(xml::FindChild(node, "iconList", kMatch), "icon", kMatch)) {
        if (device.GetIcons().size() >= kMaxIcons) break;
        DeviceIcon data;
        data.mimeType = Text(icon, "mimetype");
        data.width = Number(Text(icon, "width"));
        data.height = Number(Text(icon, "height"));
        data.depth = Number(Text(icon, "depth"));
        // Kept as written, unlike the service URLs, which are resolved against the base here. An
        // icon without a URL is dropped and does not count towards kMaxIcons.
        data.url = Text(icon, "url");
        if (!data.url.empty()) device.AddIconData(std::move(data));
    }

    for (pugi::xml_node node2 : xml::FindChildren(xml::FindChild(node, "serviceList", kMatch), "service", kMatch)) {
        if (device.GetServices().size() >= kMaxServices) break;
        std::string type = Text(node2, "serviceType");
        std::string id = Text(node2, "serviceId");
        http::HttpUrl scpd = context.base.Resolve(Text(node2, "SCPDURL"));
        http::HttpUrl control = context.base.Resolve(Text(node2, "controlURL"));
        http::HttpUrl event = context.base.Resolve(Text(node2, "eventSubURL"));
        // The SCPD and control URLs are required. An event URL that is not valid does not rule the
        // service out; it is stored as an empty string below.
        bool sameHost = scpd.IsValid() && control.IsValid() && scpd.GetHost() == context.host &&
                        control.GetHost() == context.host && (!event.IsValid() || event.GetHost() == context.host);
        if (type.empty() || !sameHost) {
            TSM_LOG(Logger(), tsm::log::WARNING, "DeviceDescription.cpp", "ParseDeviceDescription",
                    "Left out service %s of %s: its URLs point elsewhere", id.c_str(), udn.c_str());
            continue;
        }
        std::string name = std::string(xml::LocalName(id));
        // The service takes a plain pointer to its device. The address holds, as both callers put
        // the device in a shared_ptr before parsing and DeviceData cannot be copied.
        auto service = std::make_shared<Service>(&device, type, id, name);
        service->SetSCPDURL(scpd.ToString());
        service->SetControlURL(control.ToString());
        service->SetEventSubURL(event.IsValid() ? event.ToString() : std::string());
        device.AddServiceData(std::move(service));
    }

    if (depth >= kMaxDepth) return true;
    for (pugi::xml_node child : xml::FindChildren(xml::FindChild(node, "deviceList", kMatch), "device", kMatch)) {
        if (context.embedded >= kMaxEmbeddedDevices) break;
        ++context.embedded;
        auto embedded = std::make_shared<DeviceData>();
        if (!ParseDevice(child, context, depth + 1, *embedded)) continue;
        embedded->SetDescriptionUrl(device.GetDescriptionUrl());
        device.AddEmbeddedDevice(std::move(embedded));
    }
    return true;
}

}  // namespace

// `root` is assigned only on success, so a caller's earlier device survives a failed parse.
int ParseDeviceDescription(const std::string& text, const std::string& location, std::shared_ptr<DeviceData>& root) {
    http::HttpUrl locationUrl(location);
    if (!locationUrl.IsValid()) return kResultInvalidParameters;
    xml::XmlDocument document;
    if (!document.Parse(text, kMaxDescriptionBytes)) return kResultInvalidParameters;
    if (!xml::NameEquals(document.Root().name(), "root", kMatch)) return kResultInvalidParameters;
    pugi::xml_node deviceNode = xml::FindChild(document.Root(), "device", kMatch);
    if (!deviceNode) return kResultInvalidParameters;

    Context context;
    context.base = locationUrl;
    context.host = locationUrl.GetHost();
    http::HttpUrl urlBase(Text(document.Root(), "URLBase"));
    // A URLBase may only move the base within the same host.
    if (urlBase.IsValid() && urlBase.GetHost() == context.host) context.base = urlBase;

    auto device = std::make_shared<DeviceData>();
    device->SetDescriptionUrl(location);
    if (!ParseDevice(deviceNode, context, 0, *device)) return kResultInvalidParameters;
    root = std::move(device);
    return kResultSuccess;
}

}  // namespace tsm::upnp
