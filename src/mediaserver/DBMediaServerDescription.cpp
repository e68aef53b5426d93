// The description document, written for the renderer that asks for it.

#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/MediaServerHost.h"
#include "mediaserver/MediaServerLog.h"
#include "platform/http/HttpResult.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/Service.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlUtil.h"

namespace {

// Description variants and renderer kinds as the device model numbers them.
constexpr int kDescriptionXbox360 = 1;
// The variant and type numbers come from a renderer's definition. The variant selects the wording
// and extra elements of the document, while the type only affects which namespace the root
// declares. The two are read separately, so a renderer can have a Samsung type without a Samsung
// variant.
constexpr int kDescriptionDlink = 2;
constexpr int kDescriptionSamsung = 3;
constexpr int kDescriptionSamsungNoDcm = 4;
constexpr int kDescriptionPs3 = 5;
constexpr int kTypeSony = 1;
constexpr int kTypeSamsung = 3;

// An XML reader compares namespace names character by character, so changing any of these strings
// makes the prefixed elements unrecognisable to renderers that look for them.
constexpr const char* kDlnaNamespace = "urn:schemas-dlna-org:device-1-0";
constexpr const char* kSecDescriptionNamespace = "http://www.sec.co.kr/dlna";
constexpr const char* kSonyDescriptionNamespace = "urn:schemas-sonycom:av";
constexpr const char* kRegistrarType = "urn:microsoft.com:service:X_MS_MediaReceiverRegistrar:1";

// Evaluates the expression once and, when it is false, logs its source text and leaves the
// enclosing function with the failure code, so it fits only functions that return an int result. A
// chained call such as append_attribute(...).set_value(...) needs just one check: pugixml returns
// an empty attribute on failure, and setting a value on that yields false.
#define DESCRIPTION_CHECK(expression)                                                                          \
    do {                                                                                                       \
        if (!(expression)) {                                                                                   \
            MEDIASERVER_LOG(SEVERE, "CDBMediaServer::GetDescription", "NPT_CHECK failed, result=%d (%s) [%s]", \
                            tsm::kResultFailure, tsm::ResultName(tsm::kResultFailure), #expression);           \
            return tsm::kResultFailure;                                                                        \
        }                                                                                                      \
    } while (0)

// A record without a definition gives 0, which equals none of the variant constants, so such a
// renderer gets the general description.
int DescriptionOf(const CDBDevice& record) { return record.GetDefinition() ? record.GetDefinition()->description : 0; }

int TypeOf(const CDBDevice& record) { return record.GetDefinition() ? record.GetDefinition()->type : 0; }

bool Append(pugi::xml_node parent, const char* name, const std::string& text) {
    return tsm::xml::AppendTextChild(parent, name, text);
}

}  // namespace

unsigned CDBMediaServer::ParseIPv4(const std::string& text) {
    unsigned value = 0;
    return tsm::http::ParseIPv4(text, value) ? value : 0;
}

bool CDBMediaServer::IsInSubnet(const std::string& local, const std::string& remote, const std::string& netmask) {
    return tsm::upnp::IsInSubnet(local, remote, netmask);
}

// Finds the local address that took the request among the machine's interfaces and tests the
// remote address against that entry's net mask. When no entry carries the local address, the
// answer is false and the request is refused.
bool CDBMediaServer::IsRequestFromSubnet(const tsm::http::HttpRequestContext& context) const {
    // The address the request really arrived on: a Host header is the client's
    // word and would let any network through.
    // Every address of an interface is looked at, not only its first: a device
    // serves each address, and one on a second address checks against that
    // address's own net mask.
    bool passed = false;
    for (const tsm::upnp::NetworkInterface& networkInterface : tsm::upnp::ListNetworkInterfaces(true)) {
        for (const tsm::upnp::NetworkAddress& entry : networkInterface.addresses) {
            if (!tsm::str::EqualsNoCase(entry.address, context.localAddress)) continue;
            MEDIASERVER_LOG(INFO, "CDBMediaServer::ProcessGetDescription",
                            "Checking local IP: %s, remote IP: %s, netmask: %s", context.localAddress.c_str(),
                            context.remoteAddress.c_str(), entry.netmask.c_str());
            // A match only ever sets the flag. If the same address is listed more than once, one
            // entry whose mask covers the remote address is enough, whatever the others say.
            if (IsInSubnet(context.localAddress, context.remoteAddress, entry.netmask)) passed = true;
        }
    }
    return passed;
}

// Unlike IsRequestFromSubnet, this compares with the address and mask the server itself is bound
// to and does not look at the address the request arrived on.
bool CDBMediaServer::IsFromOwnNetwork(const tsm::http::HttpRequestContext& context) const {
    return IsInSubnet(GetBindAddress(), context.remoteAddress, GetNetmask());
}

// Runs its gates in a fixed order: subnet, recognition, access, then the document. A request from
// another network therefore ends before Recognise is called, and a body is set only once every
// gate has passed and the document is complete.
int CDBMediaServer::ProcessGetDescription(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context,
                                          tsm::http::HttpResponse& response) {
    MEDIASERVER_LOG(INFO, "CDBMediaServer::ProcessGetDescription", "ProcessGetDescription from: %s",
                    context.remoteAddress.c_str());
    if (!IsRequestFromSubnet(context)) {
        MEDIASERVER_LOG(INFO, "CDBMediaServer::ProcessGetDescription", "Wrong subnet: %s",
                        context.remoteAddress.c_str());
        return tsm::kResultFailure;
    }
    std::unique_ptr<CDBDevice> device = Recognise(request, context);
    if (!device) {
        MEDIASERVER_LOG(WARNING, "CDBMediaServer::ProcessGetDescription", "A device was not found!");
        return tsm::kResultSuccess;
    }
    const int access = CheckAccess(*device, context);
    if (access != tsm::kResultSuccess) {
        response.SetStatus(403, "Forbidden");
        return access;
    }
    // Signalled only after the access check, so a refused renderer does not trigger it.
    m_Host.TriggerMutex(CMediaServerHost::kSignalDevices);

    std::string doc;
    const int result = GetDescription(doc, *device);
    if (result != tsm::kResultSuccess) {
        MEDIASERVER_LOG(FATAL, "CDBMediaServer::ProcessGetDescription", "NPT_CHECK failed, result=%d (%s) [%s]", result,
                        tsm::ResultName(result), "(GetDescription(doc, pDevice))");
        return result;
    }
    MEDIASERVER_LOG(INFO, "CDBMediaServer::ProcessGetDescription", "Returning description to %s [%s]:\r\n%s",
                    context.remoteAddress.c_str(), device->DeviceFriendlyName.c_str(), doc.c_str());
    // The text has to be logged before this point, because SetBody takes it by move and leaves doc
    // without usable content.
    response.SetContentType("text/xml; charset=\"utf-8\"");
    response.SetBody(std::move(doc));
    return tsm::kResultSuccess;
}

// Creates the root with its namespaces and version, lets the overload fill in the device element,
// then serialises the tree. The caller's string is assigned only at the end, so it keeps its old
// value when a step fails.
int CDBMediaServer::GetDescription(std::string& doc, const CDBDevice& device) {
    tsm::xml::XmlDocument document;
    pugi::xml_node root = document.CreateRoot("root");
    DESCRIPTION_CHECK(root);
    DESCRIPTION_CHECK(root.append_attribute("xmlns").set_value("urn:schemas-upnp-org:device-1-0"));
    DESCRIPTION_CHECK(root.append_attribute("xmlns:dlna").set_value(kDlnaNamespace));
    const int variant = DescriptionOf(device);
    const int type = TypeOf(device);
    // AddProductCap writes elements with the sec prefix without declaring it, so both Samsung
    // variants must be covered here whatever the renderer's type is; otherwise the document would
    // not be namespace-valid.
    if (variant == kDescriptionSamsung || variant == kDescriptionSamsungNoDcm || type == kTypeSamsung) {
        DESCRIPTION_CHECK(root.append_attribute("xmlns:sec").set_value(kSecDescriptionNamespace));
    } else if (type == kTypeSony) {
        DESCRIPTION_CHECK(root.append_attribute("xmlns:av").set_value(kSonyDescriptionNamespace));
    }
    pugi::xml_node version = root.append_child("specVersion");
    DESCRIPTION_CHECK(version && Append(version, "major", "1") && Append(version, "minor", "0"));
    const int result = GetDescription(root, device);
    if (result != tsm::kResultSuccess) return result;

    tsm::xml::WriteOptions options;
    options.indent = "  ";
    options.lineEnd = "\r\n";
    doc = document.ToString(options);
    return tsm::kResultSuccess;
}

// Fills in the device element in document order: identity, capabilities, DLNA classes, icons,
// services, then the PS3 flags. The first failed check returns at once and leaves the tree partly
// built, which is harmless because the caller then discards it.
int CDBMediaServer::GetDescription(pugi::xml_node root, const CDBDevice& record) {
    pugi::xml_node device = root.append_child("device");
    DESCRIPTION_CHECK(device);
    const int variant = DescriptionOf(record);
    const std::string version = CDBFuncs::GetFileVersionUTF8();

    DESCRIPTION_CHECK(Append(device, "deviceType", GetType()));
    DESCRIPTION_CHECK(Append(device, "modelDescription", GetModelDescription()));
    if (variant == kDescriptionXbox360) {
        // Xbox 360 consoles only browse servers that present themselves as Windows Media Player.
        DESCRIPTION_CHECK(Append(device, "friendlyName", GetFriendlyName() + ": 1"));
        DESCRIPTION_CHECK(Append(device, "manufacturer", "Microsoft Corporation"));
        DESCRIPTION_CHECK(Append(device, "manufacturerURL", "http://www.microsoft.com/"));
        DESCRIPTION_CHECK(Append(device, "modelName", "Windows Media Player Sharing"));
        DESCRIPTION_CHECK(Append(device, "modelURL", "http://go.microsoft.com/fwlink/LinkId=105926"));
        DESCRIPTION_CHECK(Append(device, "modelNumber", "12.0"));
        // The root does not declare the microsoft prefix, so this element declares it itself.
        pugi::xml_node magic = device.append_child("microsoft:magicPacketWakeSupported");
        DESCRIPTION_CHECK(magic);
        DESCRIPTION_CHECK(magic.append_attribute("xmlns:microsoft").set_value("urn:schemas-microsoft-com:WMPNSS-1-0"));
        DESCRIPTION_CHECK(magic.text().set("1"));
    } else {
        DESCRIPTION_CHECK(Append(device, "friendlyName", GetFriendlyName()));
        DESCRIPTION_CHECK(Append(device, "manufacturer", GetManufacturer()));
        DESCRIPTION_CHECK(Append(device, "manufacturerURL",
                                 variant == kDescriptionDlink ? "http://www.dlink.com/" : GetManufacturerURL()));
        DESCRIPTION_CHECK(Append(device, "modelName", GetModelName()));
        DESCRIPTION_CHECK(Append(device, "modelURL", GetModelURL()));
        DESCRIPTION_CHECK(Append(device, "modelNumber", version));
    }
    // From here on, the elements are shared by all variants. The program's file version serves as
    // the serial number, and outside the Xbox branch also as the model number.
    DESCRIPTION_CHECK(Append(device, "serialNumber", version));
    DESCRIPTION_CHECK(Append(device, "UDN", "uuid:" + GetUUID()));
    DESCRIPTION_CHECK(Append(device, "presentationURL", GetPresentationURL()));
    AddProductCap(device, record);
    // Writes one element per DLNA class, and none when the list is empty.
    for (const std::string& value : GetDlnaDocs()) {
        pugi::xml_node doc = device.append_child("dlna:X_DLNADOC");
        DESCRIPTION_CHECK(doc && doc.append_attribute("xmlns:dlna").set_value(kDlnaNamespace) &&
                          doc.text().set(value.c_str()));
    }
    WriteIconList(device);
    // A renderer without a definition counts as wanting the registrar service. With xms false, the
    // predicate below rejects only the service whose type equals kRegistrarType and accepts the
    // rest.
    const bool registrar = record.GetDefinition() ? record.GetDefinition()->xms : true;
    WriteServiceList(device, [registrar](const tsm::upnp::Service& service) {
        return registrar || service.GetServiceType() != kRegistrarType;
    });
    // The flags belong to this answer alone: descriptions for other renderers are
    // written at the same time on other threads.
    if (variant == kDescriptionPs3) {
        // Declares the av prefix on the element itself, since the root has it only for renderers
        // of the Sony type and this branch depends on the variant.
        pugi::xml_node flags = device.append_child("av:aggregationFlags");
        DESCRIPTION_CHECK(flags && flags.append_attribute("xmlns:av").set_value(kSonyDescriptionNamespace) &&
                          flags.text().set("10"));
    }
    return tsm::kResultSuccess;
}

// The variant alone decides: a Samsung-type renderer with another variant gets the sec namespace
// on the root but no capability elements. The list without DCM also lacks getCaptionInfoEx.sec.
// The chosen list is written twice, under two element names.
int CDBMediaServer::AddProductCap(pugi::xml_node device, const CDBDevice& record) {
    const int variant = DescriptionOf(record);
    const char* caps = variant == kDescriptionSamsung
                           ? "smi,DCM10,getMediaInfo.sec,getCaptionInfo.sec,getCaptionInfoEx.sec"
                       : variant == kDescriptionSamsungNoDcm ? "smi,getMediaInfo.sec,getCaptionInfo.sec"
                                                             : nullptr;
    if (caps) {
        Append(device, "sec:ProductCap", caps);
        Append(device, "sec:X_ProductCap", caps);
    }
    return tsm::kResultSuccess;
}
