#include "mediaserver/DBMediaServerDelegate.h"

#include "platform/http/HttpResult.h"
#include "platform/upnp/Action.h"

using tsm::upnp::Action;
using tsm::upnp::BrowseArguments;

CDBMediaServerDelegate::CDBMediaServerDelegate(CMediaServerHost& host, std::string fileRoot)
    : m_Host(host), m_FileRoot(std::move(fileRoot)) {}

int CDBMediaServerDelegate::OnBrowseMetadata(Action& action, const BrowseArguments&, const tsm::http::HttpRequest&,
                                             const tsm::http::HttpRequestContext&) {
    action.SetError(701, "ObjectID does not exist.");
    return tsm::kResultSuccess;
}

int CDBMediaServerDelegate::OnBrowseDirectChildren(Action& action, const BrowseArguments&,
                                                   const tsm::http::HttpRequest&,
                                                   const tsm::http::HttpRequestContext&) {
    action.SetError(701, "ObjectID does not exist.");
    return tsm::kResultSuccess;
}

int CDBMediaServerDelegate::OnSearchContainer(Action& action, const BrowseArguments&, const tsm::http::HttpRequest&,
                                              const tsm::http::HttpRequestContext&) {
    action.SetError(701, "ObjectID does not exist.");
    return tsm::kResultSuccess;
}

int CDBMediaServerDelegate::ProcessFileRequest(tsm::http::HttpRequest&, const tsm::http::HttpRequestContext&,
                                               tsm::http::HttpResponse&) {
    return tsm::kResultNoSuchItem;
}
