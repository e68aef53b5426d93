#pragma once
// What a media server hands to the program that fills it: Browse and Search with
// arguments already checked, and every GET or HEAD that is neither description
// nor SCPD. A hook sets a UPnP error on the action for the renderer (701, 708...)
// and returns success; a failure becomes a SOAP fault with HTTP 500.

#include <string>

#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"

namespace tsm::upnp {

class Action;

struct BrowseArguments {
    std::string objectId;
    std::string filter;
    unsigned startingIndex = 0;
    unsigned requestedCount = 0;
    std::string sortCriteria;
    std::string searchCriteria;  // Search only
};

class MediaServerDelegate {
public:
    virtual ~MediaServerDelegate() = default;
    virtual int OnBrowseMetadata(Action& action, const BrowseArguments& arguments, const http::HttpRequest& request,
                                 const http::HttpRequestContext& context) = 0;
    virtual int OnBrowseDirectChildren(Action& action, const BrowseArguments& arguments,
                                       const http::HttpRequest& request, const http::HttpRequestContext& context) = 0;
    virtual int OnSearchContainer(Action& action, const BrowseArguments& arguments, const http::HttpRequest& request,
                                  const http::HttpRequestContext& context) = 0;
    virtual int ProcessFileRequest(http::HttpRequest& request, const http::HttpRequestContext& context,
                                   http::HttpResponse& response) = 0;
};

}  // namespace tsm::upnp
