/*
 * Takes the SOAP actions and GET requests that the device host receives, checks the arguments, and
 * passes content requests to the delegate. OnAction picks the handler by name and leaves other
 * actions to the base class. Browse and Search share one argument reader, and their checks come
 * before the delegate is looked at, so bad arguments get fault 402 even when no delegate is set.
 * The delegate is a raw pointer that is not owned, so it must outlive its use here.
 */
#include "platform/upnp/MediaServer.h"

#include <algorithm>

#include "platform/runtime/StringUtil.h"
#include "platform/upnp/Action.h"

namespace tsm::upnp {

MediaServer::MediaServer(std::string uuid, std::string friendlyName, std::string bindAddress, unsigned short port,
                         bool portRebind)
    : DeviceHost(std::move(uuid), kDeviceType, std::move(friendlyName), std::move(bindAddress), port, portRebind) {}

// Accepts digits only: signs, blanks and empty text fail. Ten characters are enough for
// 4294967295, and at most 9999999999 can build up, which fits the 64-bit number, so the range test
// is reliable: "4294967296" is refused. Leading zeros count towards the length, so eleven zeros
// fail too. On failure the value is left unchanged.
bool MediaServer::ParseUi4(const std::string& text, unsigned& value) {
    if (text.empty() || text.size() > 10) return false;
    unsigned long long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > 0xFFFFFFFFull) return false;
    value = static_cast<unsigned>(number);
    return true;
}

int MediaServer::OnAction(Action& action, const http::HttpRequest& request, const http::HttpRequestContext& context) {
    const std::string& name = action.GetName();
    // Action names are matched without regard to case, whereas the BrowseFlag values in OnBrowse
    // must match exactly.
    if (str::EqualsNoCase(name, "Browse")) return OnBrowse(action, request, context);
    if (str::EqualsNoCase(name, "Search")) return OnSearch(action, request, context);
    if (str::EqualsNoCase(name, "GetCurrentConnectionInfo")) return OnGetCurrentConnectionInfo(action);
    return DeviceHost::OnAction(action, request, context);
}

namespace {

// The arguments Browse and Search share; false (with the fault 402 set) when the
// index or count is no ui4.
bool ReadListArguments(Action& action, const char* idArgument, BrowseArguments& arguments) {
    arguments.objectId = action.GetArgumentValue(idArgument);
    arguments.filter = action.GetArgumentValue("Filter");
    arguments.sortCriteria = action.GetArgumentValue("SortCriteria");
    // The index is parsed first, and the count only if the index was valid. On failure the
    // structure may be partly filled, so callers must stop there.
    if (MediaServer::ParseUi4(action.GetArgumentValue("StartingIndex"), arguments.startingIndex) &&
        MediaServer::ParseUi4(action.GetArgumentValue("RequestedCount"), arguments.requestedCount))
        return true;
    action.SetError(402, "Invalid Args");
    return false;
}

// Without a delegate there is no content: every id is unknown.
int NoContent(Action& action) {
    // Success is returned although an error is set, by the same convention as the delegate hooks:
    // a failure result would turn the answer into a SOAP fault with HTTP 500.
    action.SetError(701, "ObjectID does not exist.");
    return kResultSuccess;
}

}  // namespace

int MediaServer::OnBrowse(Action& action, const http::HttpRequest& request, const http::HttpRequestContext& context) {
    BrowseArguments arguments;
    if (!ReadListArguments(action, "ObjectID", arguments)) return kResultFailure;
    const std::string flag = action.GetArgumentValue("BrowseFlag");
    const bool metadata = flag == "BrowseMetadata";
    // A flag that is neither of the two is refused here, so the choice below can treat everything
    // that is not metadata as a request for children.
    if (!metadata && flag != "BrowseDirectChildren") {
        action.SetError(402, "Invalid Args");
        return kResultFailure;
    }
    if (!m_Delegate) return NoContent(action);
    return metadata ? m_Delegate->OnBrowseMetadata(action, arguments, request, context)
                    : m_Delegate->OnBrowseDirectChildren(action, arguments, request, context);
}

int MediaServer::OnSearch(Action& action, const http::HttpRequest& request, const http::HttpRequestContext& context) {
    BrowseArguments arguments;
    if (!ReadListArguments(action, "ContainerID", arguments)) return kResultFailure;
    // The criteria are passed on as raw text; parsing them, and refusing bad ones, is the
    // delegate's task.
    arguments.searchCriteria = action.GetArgumentValue("SearchCriteria");
    if (!m_Delegate) return NoContent(action);
    return m_Delegate->OnSearchContainer(action, arguments, request, context);
}

int MediaServer::OnGetCurrentConnectionInfo(Action& action) {
    // The only connection is the implicit 0 of a server without PrepareForConnection.
    if (action.GetArgumentValue("ConnectionID") != "0") {
        action.SetError(706, "Invalid connection reference");
        return kResultFailure;
    }
    // In ConnectionManager, -1 means that no RenderingControl or AVTransport instance, and no peer
    // connection, is tied to this one. The direction is Output because a media server sends the
    // content.
    action.SetArgumentValue("RcsID", "-1");
    action.SetArgumentValue("AVTransportID", "-1");
    action.SetArgumentValue("ProtocolInfo", "");
    action.SetArgumentValue("PeerConnectionManager", "");
    action.SetArgumentValue("PeerConnectionID", "-1");
    action.SetArgumentValue("Direction", "Output");
    action.SetArgumentValue("Status", "OK");
    return kResultSuccess;
}

int MediaServer::ProcessHttpGetRequest(http::HttpRequest& request, const http::HttpRequestContext& context,
                                       http::HttpResponse& response) {
    // Without a delegate there is no file to serve; the result tells the caller so, and the
    // response is left untouched.
    if (!m_Delegate) return kResultNoSuchItem;
    return m_Delegate->ProcessFileRequest(request, context, response);
}

}  // namespace tsm::upnp
