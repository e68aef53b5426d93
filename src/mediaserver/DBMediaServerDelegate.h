#pragma once
// Where the media server's content comes from: Browse and Search answers and the
// HTTP resources of its items. Until the library's content is served, every
// object id is unknown (701) and every resource path is missing (404).

#include <string>

#include "platform/upnp/MediaServerDelegate.h"

class CMediaServerHost;

class CDBMediaServerDelegate : public tsm::upnp::MediaServerDelegate {
public:
    CDBMediaServerDelegate(CMediaServerHost& host, std::string fileRoot);

    int OnBrowseMetadata(tsm::upnp::Action& action, const tsm::upnp::BrowseArguments& arguments,
                         const tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context) override;
    int OnBrowseDirectChildren(tsm::upnp::Action& action, const tsm::upnp::BrowseArguments& arguments,
                               const tsm::http::HttpRequest& request,
                               const tsm::http::HttpRequestContext& context) override;
    int OnSearchContainer(tsm::upnp::Action& action, const tsm::upnp::BrowseArguments& arguments,
                          const tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context) override;
    int ProcessFileRequest(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context,
                           tsm::http::HttpResponse& response) override;

protected:
    CMediaServerHost& GetHost() const { return m_Host; }
    const std::string& GetFileRoot() const { return m_FileRoot; }

private:
    CMediaServerHost& m_Host;
    std::string m_FileRoot;
};
