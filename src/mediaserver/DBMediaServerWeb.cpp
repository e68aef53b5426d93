// The web interface: a page per container for plain browsers, listing what the
// requesting renderer would get from Browse, and the page's own pictures.

#include <fstream>
#include <iterator>
#include <string>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/DBMediaServerWebHtml.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/TSMMediaContainer.h"
#include "mediaserver/TSMMediaItem.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/StringUtil.h"

namespace {

using namespace tsm::web;

// A row ties the name a browser asks for to the file that is read for it. The two stay separate so
// that the request side is only compared and the file side comes only from the table.
struct WebPicture {
    const char* name;  // under /html/img/
    const char* file;  // in the data folder
};

// The logo is the device's own icon; the others are the page's placeholders.
constexpr WebPicture kPictures[] = {
    {kLogoPicture, "Tesmarin-48x48.tsmi"},      {kHomePicture, "Tesmarin-Home-16x16.tsmi"},
    {kUpPicture, "Tesmarin-Up-16x16.tsmi"},     {kFolderPicture, "Tesmarin-Folder-48x48.tsmi"},
    {kFilePicture, "Tesmarin-File-48x48.tsmi"},
};

// Pictures are a few hundred bytes; anything far larger is not ours.
constexpr std::streamsize kPictureLimit = 256 * 1024;

// Leaves the html and body elements open. PageTail closes them, so the two go together around the
// listing. The picture address is escaped because it lands in an attribute.
std::string PageHead(const std::string& baseUrl) {
    // No system identifier in the document type: the page names no address but its home link.
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
           "<html><head><title>Tesmarin Media Web Interface</title>"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head>\n"
           "<body style=\"font-family: Verdana, Geneva, Arial, Helvetica, sans-serif\">\n"
           "<table cellpadding=\"2\" cellspacing=\"2\"><tr><td><img src=\"" +
           HtmlEscape(PictureUrl(baseUrl, kLogoPicture)) +
           "\" border=\"0\" alt=\"\"></td><td>Your <strong>Tesmarin Media</strong> Media Library Web "
           "Interface</td></tr></table>\n";
}

std::string PageTail() {
    return std::string("<p align=\"right\"><a href=\"") + CDBMediaServer::kMakerURL +
           "\" target=\"_blank\">Tesmarin Media Home</a></p>\n</body></html>\n";
}

// Both links pass through PageUrl first, which encodes the object ID for a path, and then through
// HtmlEscape, which makes the result fit an attribute. Swapping the two would encode the escapes
// themselves.
std::string NavigationRow(const std::string& baseUrl, const std::string& parentId) {
    const auto icon = [&](const char* name) {
        return "<img src=\"" + HtmlEscape(PictureUrl(baseUrl, name)) +
               "\" width=\"16\" height=\"16\" border=\"0\" alt=\"\">";
    };
    return "<tr><td colspan=\"4\"><hr><table cellpadding=\"2\" cellspacing=\"2\"><tr><td>" + icon(kHomePicture) +
           "</td><td><a href=\"" + HtmlEscape(PageUrl(baseUrl, "0")) + "\">Home</a></td><td>" + icon(kUpPicture) +
           "</td><td><a href=\"" + HtmlEscape(PageUrl(baseUrl, parentId)) +
           "\">Up One Level</a></td></tr></table><hr></td></tr>\n";
}

// The HTTP thread may end with the request: its connections go back first.
void ReleaseWebConnections() {
    // ServeHTML calls this on every way out, and only once its last query is done. A new early
    // return there needs the call as well.
    CDBHelper::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    CDB::ReleaseDB(false);
}

}  // namespace

// The list is built from kPictures on the first call and then kept for the life of the process, so
// the returned reference stays valid. The language makes that first construction happen once even
// when several threads arrive together. A picture added to the table shows up here and in
// ServeWebPicture alike.
const std::vector<std::string>& CDBMediaServerDelegate::GetWebPictureFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> names;
        for (const WebPicture& picture : kPictures) names.emplace_back(picture.file);
        return names;
    }();
    return files;
}

int CDBMediaServerDelegate::ServeWebPicture(const std::string& name, tsm::http::HttpResponse& response) {
    // Only the names of the table: the URL never becomes a path.
    for (const WebPicture& picture : kPictures) {
        if (!tsm::str::EqualsNoCase(name, picture.name)) continue;
        // The folder and the file name are joined as they are, so GetDBPath has to end with its
        // separator.
        std::ifstream in(CDBConfig::GetDBPath() + picture.file, std::ios::binary);
        std::string bytes;
        if (in) {
            // The buffer takes its full size before the read and is then cut to what arrived. A
            // 300-byte file ends the read early and sets the stream's fail state, but gcount still
            // says 300 and the string shrinks to that.
            bytes.resize(static_cast<size_t>(kPictureLimit));
            in.read(bytes.data(), kPictureLimit);
            bytes.resize(static_cast<size_t>(in.gcount()));
        }
        // A file that cannot be opened and one with no bytes both arrive here. Unlike an unknown
        // name, which gets the same result silently, this is logged, since the table promised the
        // file.
        if (bytes.empty()) {
            MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ServeHTML", "Picture missing from the data folder: %s",
                            picture.file);
            return tsm::kResultNoSuchItem;
        }
        response.SetContentType("image/png");
        response.SetBody(std::move(bytes));
        return tsm::kResultSuccess;
    }
    return tsm::kResultNoSuchItem;
}

// Turns the path into either a picture name or an object ID. A picture is answered at once; for a
// container the listing is built between head and tail. A missing device is refused and an ID that
// does not parse is a failure, but an ID of something other than a container still gets a page,
// with nothing between head and tail.
int CDBMediaServerDelegate::ServeHTML(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context,
                                      tsm::http::HttpResponse& response, std::unique_ptr<CDBDevice> device) {
    std::string id = request.GetPath();
    // The prefix is matched in any case and the slashes around the rest are dropped.
    // "/html/img/logo.png" becomes "img/logo.png", while "/HTML" and "/html/" both become empty
    // and so mean the root, "0".
    if (id.size() >= 5 && tsm::str::EqualsNoCase(std::string_view(id).substr(0, 5), "/html")) id.erase(0, 5);
    tsm::str::Trim(id, "/\\ ");
    if (id.empty()) id = "0";

    // Access, address binding and the block window were checked by the resource
    // dispatcher; without a record nothing can be checked.
    if (!device) {
        MEDIASERVER_LOG(WARNING, "CDBMediaServerDelegate::ServeHTML", "Web interface refused to %s",
                        context.remoteAddress.c_str());
        ReleaseWebConnections();
        return tsm::kResultPermissionDenied;
    }
    // Tested before the text is parsed as an object ID, because a picture name is none. It comes
    // after the device check, so pictures are refused to unknown devices too. The 4 in substr is
    // the length of "img/".
    if (tsm::str::StartsWithNoCase(id, "img/")) {
        const int result = ServeWebPicture(id.substr(4), response);
        ReleaseWebConnections();
        return result;
    }

    CDB::GetDB(true);
    const int showPlayCounter = CDBConfig::GetDB(true, false)->GetShowPlayCounter();
    // A device may have no definition. The log line below therefore falls back to an empty display
    // name.
    const CDevice* definition = device->GetDefinition();
    MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::ServeHTML", "Device definition: %s, %s (transcoding: %d)",
                    device->DeviceDefinition.c_str(), definition ? definition->DisplayName.c_str() : "",
                    device->DeviceTranscoding ? 1 : 0);
    CDBObjectID parsed(id);
    if (!parsed.IsValid()) {
        MEDIASERVER_LOG(WARNING, "CDBMediaServerDelegate::ServeHTML", "ObjectID not found.");
        ReleaseWebConnections();
        return tsm::kResultFailure;
    }
    const std::string baseUrl = MakeBaseUrl(request, context);
    std::string listing;
    // The listing stays empty for an ID that names no container. BuildHtmlListing returns the same
    // empty text for a hidden folder, and in both cases the result is success.
    if (!CDBFuncs::IsFolderType(parsed.GetType())) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ServeHTML",
                        "The specified ObjectID or ContainerID identifies an object that is not a container.");
    } else {
        listing = BuildHtmlListing(parsed, baseUrl, *device, showPlayCounter);
        MEDIASERVER_LOG(FINE, "CDBMediaServerDelegate::ServeHTML", "%s", listing.c_str());
    }
    // From here on only strings are used, so the connections need not wait for the page to be put
    // together.
    ReleaseWebConnections();

    response.SetContentType("text/html; charset=utf-8");
    response.SetBody(PageHead(baseUrl) + listing + PageTail());
    return tsm::kResultSuccess;
}

// Writes one table: folders first, then files, with the same navigation row above and below.
std::string CDBMediaServerDelegate::BuildHtmlListing(CDBObjectID& parsed, const std::string& baseUrl,
                                                     const CDBDevice& device, int showPlayCounter) {
    CDB* db = CDB::GetDB(true);
    const long long folderID = parsed.GetItemID();
    // The root, 0, has no folder record to check and, further down, no navigation row, as there is
    // no level above it.
    if (folderID > 0) {
        // A folder the renderer's parental level hides is as hidden here as in listings.
        std::unique_ptr<CDBItemFolder> folder;
        if (db->GetItemFolder(folderID, folder, false, &device) && folder && !db->IsFolderShown(folderID, &device)) {
            MEDIASERVER_LOG(WARNING, "CDBMediaServerDelegate::ServeHTML", "Item not found.");
            return "";
        }
    }
    RefreshRandomOrder(folderID, device);

    const std::string navigation = folderID != 0 ? NavigationRow(baseUrl, parsed.GetParentObjectID()) : "";
    std::string listing = "<table cellpadding=\"3\" cellspacing=\"0\">\n" + navigation;
    CDBItemFolderList folders;
    CDBItemFileList files;
    unsigned total = 0;
    // There is no paging: the page shows whatever this one call returns, and the total is not
    // used.
    db->GetItemChildren(folderID, folders, files, total, 0, 0, &device);
    // Folders and files share this counter, and it advances only for rows that are written. After
    // three folders, rows 0 to 2, the first file is row 3 and shaded, so the alternation runs on
    // without a break.
    int row = 0;
    std::string text;
    for (std::unique_ptr<CDBItemFolder>& folder : folders) {
        std::unique_ptr<CTSMMediaContainer> container = BuildFromItemFolder(*folder, baseUrl, parsed, true, device);
        // The record is freed as soon as its container is built, so a long listing does not hold
        // both for every entry. ToHtml must therefore work from the container alone.
        folder.reset();
        if (!container) continue;
        // ToHtml replaces what text held, which is why one string can serve all rows and is
        // appended to the listing each time.
        container->ToHtml(baseUrl, text, row++);
        listing += text + "\n";
    }
    for (std::unique_ptr<CDBItemFile>& file : files) {
        CDBForcedFile forced;
        PrepareForcedFile(*db, *file, device, forced);
        // Set after PrepareForcedFile, so the system named in the requested ID has the last word
        // before the item is built.
        forced.DeviceSystem = parsed.GetSystem();
        std::unique_ptr<CTSMMediaItem> item =
            BuildFromItemFile(*file, baseUrl, parsed, device, forced, showPlayCounter);
        file.reset();
        if (!item) continue;
        item->ToHtml(baseUrl, text, row++);
        listing += text + "\n";
    }
    return listing + navigation + "</table>\n";
}
