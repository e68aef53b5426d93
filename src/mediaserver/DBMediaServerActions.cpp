// Request routing of the device's port, and the actions the stack does not answer itself.

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/MediaServerHost.h"
#include "mediaserver/MediaServerLog.h"
#include "platform/http/HttpDate.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/Action.h"

using tsm::upnp::Action;

namespace {

// Passed to BuildRootChildID with each of the three folder ids in OnGetFeatureList.
constexpr int kRootObjectType = 30;

// The three ids have the same type, so swapped arguments would compile and point renderers at the
// wrong folders. They are inserted without XML escaping and must hold no markup characters.
std::string FeaturesDocument(const std::string& video, const std::string& music, const std::string& photo) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<Features xmlns=\"urn:schemas-upnp-org:av:avs\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:schemaLocation=\" urn:schemas-upnp-org:av:avs http://www.upnp.org/schemas/av/avs.xsd\">"
           "<Feature name=\"samsung.com_BASICVIEW\" version=\"1\">"
           "<container id=\"" +
           video +
           "\" type=\"object.item.videoItem\"/>"
           "<container id=\"" +
           music +
           "\" type=\"object.item.audioItem\"/>"
           "<container id=\"" +
           photo +
           "\" type=\"object.item.imageItem\"/>"
           "</Feature></Features>";
}

// Renderers that must not see the manufacturer extensions, and requests no
// renderer record could be found for: nothing to check the switch on.
bool ExtensionsRefused(const CDBDevice* device) { return !device || device->DisableManufacturerExtensions; }

}  // namespace

// The caller owns the record. Null comes back when the host has no device collection, and callers
// must expect it: SetupResponse lets such a request go on to the base, while the two extension
// actions refuse it.
std::unique_ptr<CDBDevice> CDBMediaServer::Recognise(const tsm::http::HttpRequest& request,
                                                     const tsm::http::HttpRequestContext& context) const {
    CDevices* devices = m_Host.GetDevices();
    if (!devices) return nullptr;
    return devices->GetDeviceHttp(request, context.localAddress, context.remoteAddress);
}

// Runs in a fixed order: network test, access check for actions and subscriptions, the answer of
// the base, then the common headers. The record found for the access check is reused for the
// Server text, so the lookup comes before the answer.
int CDBMediaServer::SetupResponse(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context,
                                  tsm::http::HttpResponse& response) {
    CDB::MapFileOnThisThread();
    MEDIASERVER_LOG(INFO, "CDBMediaServer::SetupResponse", "Responding to: %s %s from %s", request.GetMethod().c_str(),
                    request.GetTarget().c_str(), context.remoteAddress.c_str());
    // Failure stands until a branch replaces it, so a request from another network, or one with a
    // method such as PUT, leaves the chain below still failed.
    int result = tsm::kResultFailure;
    std::unique_ptr<CDBDevice> device;
    if (!IsFromOwnNetwork(context)) {
        // Another network gets nothing: no description, actions, subscriptions
        // (whose events would go back there), media or web pages.
        MEDIASERVER_LOG(INFO, "CDBMediaServer::SetupResponse", "Wrong subnet: %s", context.remoteAddress.c_str());
    } else if (request.IsMethod("POST") || request.IsMethod("SUBSCRIBE") || request.IsMethod("UNSUBSCRIBE")) {
        // A renderer kept away from the description is kept away from the services too.
        device = Recognise(request, context);
        // CheckAccess needs a record to test; a request that matches none passes on to the base.
        result = device ? CheckAccess(*device, context) : tsm::kResultSuccess;
        // A refused request skips the base, and the code from CheckAccess is what this method
        // returns.
        if (result == tsm::kResultSuccess) result = tsm::upnp::MediaServer::SetupResponse(request, context, response);
    } else if (request.IsMethod("GET") || request.IsMethod("HEAD")) {
        result = tsm::upnp::MediaServer::SetupResponse(request, context, response);
    }

    // SetIfAbsent keeps a value the base has already written, whereas the Server header below is
    // written with Set and replaces one.
    response.GetHeaders().SetIfAbsent("Date", tsm::http::FormatHttpDateNow());
    response.GetHeaders().SetIfAbsent("EXT", "");
    if (result != tsm::kResultSuccess) {
        // The HTTP server answers a failure by its code; this status reaches no client.
        response.SetStatus(405, "Bad Request");
    } else {
        std::string server = GetServerText();
        // GET and HEAD arrive here without a record, as their branch looks none up. After a POST
        // or a subscription the lookup is repeated only if the first one found nothing.
        if (!device) device = Recognise(request, context);
        // A record without a definition, or with an empty text in it, keeps the program's own
        // Server text.
        if (device && device->GetDefinition() && !device->GetDefinition()->tsm.empty())
            server = device->GetDefinition()->tsm;
        response.GetHeaders().Set("Server", server);
    }
    MEDIASERVER_LOG(INFO, "CDBMediaServer::SetupResponse", "Responding with: %d %s (%d)", response.GetStatusCode(),
                    response.GetReasonPhrase().c_str(), result);
    // The HTTP thread keeps its configuration connection for its next request; it
    // closes when the thread ends. A body sent from a stream may take hours, and
    // its descriptors count against the process's limit with every connection's.
    if (response.GetBodyStream()) CDBConfig::ReleaseDB(false);
    return result;
}

// Finds the handler by the action's name alone. The names of all three services share one table
// and the service is not compared, so a name must stay unique across them. An unlisted name gets
// error 401 in the action, while the method itself returns success.
int CDBMediaServer::OnAction(Action& action, const tsm::http::HttpRequest& request,
                             const tsm::http::HttpRequestContext& context) {
    using Handler =
        int (CDBMediaServer::*)(Action&, const tsm::http::HttpRequest&, const tsm::http::HttpRequestContext&);
    // Static, so the table is set up once and not for each request. An action the SCPD offers but
    // this table lacks would be answered as unknown.
    static const std::pair<const char*, Handler> kActions[] = {
        {"Browse", &CDBMediaServer::OnStackAction},
        {"Search", &CDBMediaServer::OnStackAction},
        {"GetSystemUpdateID", &CDBMediaServer::OnStackAction},
        {"GetSortCapabilities", &CDBMediaServer::OnStackAction},
        {"GetSearchCapabilities", &CDBMediaServer::OnStackAction},
        {"X_GetFeatureList", &CDBMediaServer::OnGetFeatureList},
        {"X_SetBookmark", &CDBMediaServer::OnSetBookmark},
        {"GetCurrentConnectionIDs", &CDBMediaServer::OnStackAction},
        {"GetProtocolInfo", &CDBMediaServer::OnStackAction},
        {"GetCurrentConnectionInfo", &CDBMediaServer::OnStackAction},
        {"IsAuthorized", &CDBMediaServer::OnIsAuthorized},
        {"IsValidated", &CDBMediaServer::OnIsValidated},
        {"RegisterDevice", &CDBMediaServer::OnRegisterDevice},
    };
    for (const auto& [name, handler] : kActions) {
        // Case is ignored, so browse reaches the handler of Browse; the first matching row ends
        // the search.
        if (tsm::str::EqualsNoCase(action.GetName(), name)) return (this->*handler)(action, request, context);
    }
    action.SetError(401, "No Such Action.");
    MEDIASERVER_LOG(WARNING, "CDBMediaServer::OnAction", "No SOAP action handler for: %s", action.GetName().c_str());
    return tsm::kResultSuccess;
}

// Tells the renderer which containers hold videos, music and photos. A refused renderer gets the
// same error as for an unknown action, so to it the extension looks absent.
int CDBMediaServer::OnGetFeatureList(Action& action, const tsm::http::HttpRequest& request,
                                     const tsm::http::HttpRequestContext& context) {
    std::unique_ptr<CDBDevice> device = Recognise(request, context);
    if (ExtensionsRefused(device.get())) {
        action.SetError(401, "No Such Action.");
        return tsm::kResultFailure;
    }
    CDB* db = CDB::GetDB(true);
    // Each a child of the root, "0" when the library has no such root.
    CDBObjectID root("0");
    // The subtypes run 1, 3, 2 because the calls follow the parameter order of FeaturesDocument:
    // video, music, photo.
    const std::string video = root.BuildRootChildID(db->GetFolderIDBySubtype(1), kRootObjectType);
    const std::string music = root.BuildRootChildID(db->GetFolderIDBySubtype(3), kRootObjectType);
    const std::string photo = root.BuildRootChildID(db->GetFolderIDBySubtype(2), kRootObjectType);
    action.SetArgumentValue("FeatureList", FeaturesDocument(video, music, photo));
    // Comes after the last use of db; the ids have by then been copied into strings.
    CDB::ReleaseDB(false);
    return tsm::kResultSuccess;
}

// Passes on the item id parsed from ObjectID, the renderer's ID and the ObjectID as received, so
// the bookmark is tied to both the item and the renderer that set it. PosSecond stays text here.
int CDBMediaServer::OnSetBookmark(Action& action, const tsm::http::HttpRequest& request,
                                  const tsm::http::HttpRequestContext& context) {
    std::unique_ptr<CDBDevice> device = Recognise(request, context);
    if (ExtensionsRefused(device.get())) {
        action.SetError(401, "No Such Action.");
        return tsm::kResultSuccess;
    }
    CDB* db = CDB::GetDB(true);
    const std::string objectID = action.GetArgumentValue("ObjectID");
    const CDBObjectID parsed(objectID);
    // The device cannot be null at this point: ExtensionsRefused has already turned a missing
    // record away.
    db->SetAuxFileData(parsed.GetItemID(), device->ID, objectID, action.GetArgumentValue("PosSecond"),
                       action.GetArgumentValue("CategoryType"), action.GetArgumentValue("RID"));
    CDB::ReleaseDB(false);
    action.SetArgumentValue("Result", "");
    return tsm::kResultSuccess;
}

// Gives the base's OnAction the signature the handler table needs, so stack actions and own
// actions are dispatched alike.
int CDBMediaServer::OnStackAction(Action& action, const tsm::http::HttpRequest& request,
                                  const tsm::http::HttpRequestContext& context) {
    // The class name in front is essential: a plain OnAction call would reach this class's
    // override, which would find the same row and come back here without end.
    return tsm::upnp::MediaServer::OnAction(action, request, context);
}

// Answers 1 whatever the request holds, because a renderer without access has been stopped in
// SetupResponse before any action runs.
int CDBMediaServer::OnIsAuthorized(Action& action, const tsm::http::HttpRequest&,
                                   const tsm::http::HttpRequestContext&) {
    action.SetArgumentValue("Result", "1");
    return tsm::kResultSuccess;
}

// The same fixed answer as OnIsAuthorized, for the same reason.
int CDBMediaServer::OnIsValidated(Action& action, const tsm::http::HttpRequest&, const tsm::http::HttpRequestContext&) {
    action.SetArgumentValue("Result", "1");
    return tsm::kResultSuccess;
}

// Keeps no registration: the request is not read, and the renderer gets an empty response message.
int CDBMediaServer::OnRegisterDevice(Action& action, const tsm::http::HttpRequest&,
                                     const tsm::http::HttpRequestContext&) {
    action.SetArgumentValue("RegistrationRespMsg", "");
    return tsm::kResultSuccess;
}
