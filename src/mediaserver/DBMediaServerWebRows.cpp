// The rows of the web interface's listing: one per container and per item.
// Titles and descriptions come from file tags and folder names, so every one
// reaches the page escaped.

#include <string>

#include "mediaserver/DBMediaServerWebHtml.h"
#include "mediaserver/TSMMediaContainer.h"
#include "mediaserver/TSMMediaItem.h"

namespace {

void AppendDescription(std::string& out, const std::string& description) {
    if (description.empty()) return;
    out += "<br />";
    out += tsm::web::HtmlEscape(description);
}

}  // namespace

int CTSMMediaContainer::ToHtml(const std::string& baseUrl, std::string& out, int row) const {
    using namespace tsm::web;
    StartRow(out, row, iconUri, baseUrl, kFolderPicture);
    out += "<td colspan=\"4\" width=\"100%\"><a href=\"";
    out += HtmlEscape(PageUrl(baseUrl, objectId));
    out += "\">";
    out += HtmlEscape(title);
    if (childCount > 0) out += " (" + std::to_string(childCount) + ")";
    out += "</a>";
    AppendDescription(out, description);
    out += "</td></tr>";
    return 0;
}

int CTSMMediaItem::ToHtml(const std::string& baseUrl, std::string& out, int row) const {
    using namespace tsm::web;
    StartRow(out, row, iconUri, baseUrl, kFilePicture);
    out += "<td width=\"100%\">";
    // Without a resource there is nothing to link to: the title alone.
    const bool linked = !resources.empty() && !resources.front().uri.empty();
    if (linked) {
        out += "<a href=\"";
        out += HtmlEscape(resources.front().uri);
        out += "\">";
    }
    out += HtmlEscape(title);
    if (linked) out += "</a>";
    AppendDescription(out, description);
    out += "</td><td>";
    if (!resources.empty()) out += FormatDuration(resources.front().duration);
    out += "</td><td>";
    out += FormatDate(date);
    out += "</td></tr>";
    return 0;
}
