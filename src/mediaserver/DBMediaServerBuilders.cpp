// Containers and items for one renderer, their thumbnail and folder-art
// resources, and the URLs of resources.

#include <cstdio>
#include <functional>
#include <string>

#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/MediaServerHost.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/TSMMediaContainer.h"
#include "mediaserver/TSMMediaItem.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/StringUtil.h"

namespace {

// What a URL path may not hold as it is.
constexpr const char* kUnsafePathCharacters = " !\"<>\\^`{|}?#[]";

// Announced in bytes when the definition gives no positive `maxsizei`.
constexpr long long kDefaultImageSize = 32000;

// The date of a file in W3C form, "" outside the years DIDL readers take.
std::string W3CDate(const tsm::OleDateTime& date) {
    // The status is tested before a field is read, so an unset or broken date gives an empty
    // string.
    if (date.GetStatus() != tsm::OleDateTime::valid) return "";
    const int year = date.GetYear();
    if (year < 1901 || year > 2262) return "";
    // A date of 5 March 2021, 07:04:09 becomes 2021-03-05T07:04:09Z, twenty characters, which the
    // buffer holds with room to spare.
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, date.GetMonth(), date.GetDay(),
                  date.GetHour(), date.GetMinute(), date.GetSecond());
    return text;
}

// The announced size of a thumbnail or folder art by the definition's
// `sizetrickimage`. A file's thumbnail has the renderer's copy once a request
// made it (the copy is kept): 1, 3, 6 and 7 announce that copy's length, and
// without it 1, 3 and 6 announce none and 7 falls back like 2. Folder art has no
// copy (no `copyPath`).
long long AnnouncedImageSize(const CDevice& definition, const std::function<std::string()>& copyPath = {}) {
    const int trick = definition.sizetrickimage;
    // A `maxsizei` of 5000 gives 5000; zero or a negative value gives 32000.
    const long long maximum = definition.maxsizei > 0 ? definition.maxsizei : kDefaultImageSize;
    bool exists = false;
    long long length = 0;
    // The path is asked for only with the four values that look at the copy, so the others cost no
    // file access. An empty function tests as false, which is the folder-art case.
    if (copyPath && (trick == 1 || trick == 3 || trick == 6 || trick == 7)) {
        const std::string path = copyPath();
        // With an empty path `exists` stays false, and the switch below treats it like a copy that
        // was not made.
        if (!path.empty()) length = CDBFuncs::GetFileSize(path, exists);
    }
    switch (trick) {
        case 1:
        case 3:
        case 6:
            return exists ? length : -1;
        case 2:
        case 4:
        case 5:
            return maximum;
        case 7:
            return exists ? length : maximum;
        default:
            return -1;
    }
}

// Resolution, colour depth and protocol info of a thumbnail format.
void FillThumbnailResource(tsm::upnp::MediaItemResource& resource, const CDevicesFormat& format,
                           const CDBDevice& device) {
    // Only the first image codec counts. Without one, resolution and colour depth keep their
    // initial values and the protocol info is still written.
    if (!format.ImageCodecs.empty()) {
        const CDevicesCodecImage& codec = *format.ImageCodecs.front();
        resource.resolution = std::to_string(codec.width) + "x" + std::to_string(codec.height);
        resource.colorDepth = codec.MaxBitsPerPixel;
    }
    // Kind 13 with `native` false: BuildDLNAFlags then forces byte seeking on and time seeking
    // off, and marks the resource as converted unless `dlnaci` is 0.
    resource.protocolInfo =
        tsm::upnp::ProtocolInfo(format.mime, CDBMediaServerDelegate::BuildDLNAFlags(format, device, false, 13, 0));
}

// "." and the container's extension when the renderer's definition asks for extensions.
std::string ExtensionSuffix(const CDevice& definition, const CDevicesFormat& format) {
    // The result goes straight onto a URL. The check for an empty extension keeps a lone dot from
    // ending up there.
    if (definition.fileext == 0) return "";
    const std::string extension = CDevices::GetFileExtension(format.format);
    return extension.empty() ? "" : "." + extension;
}

}  // namespace

// Accepts a name or dotted address with an optional port. The header is echoed into each URL of
// the answer, so a character outside letters, digits, dot and hyphen refuses it. A bracketed IPv6
// literal fails as well, and MakeBaseUrl then uses the local address.
bool CDBMediaServerDelegate::IsValidHostHeader(const std::string& host) {
    const size_t colon = host.find(':');
    // Without a colon the position is npos and substr takes the whole header.
    const std::string name = host.substr(0, colon);
    if (name.empty() || name.size() > 253) return false;
    for (char c : name) {
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!allowed) return false;
    }
    // A missing port is fine, since MakeBaseUrl adds the server's own.
    if (colon == std::string::npos) return true;
    const std::string port = host.substr(colon + 1);
    // Five digits at most keep the number well inside the range of strtol. The text after the
    // first colon must be digits alone, so a second colon fails too.
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    const long number = std::strtol(port.c_str(), nullptr, 10);
    // "0" and "65536" fail here, while "00080" passes as 80.
    return number >= 1 && number <= 65535;
}

std::string CDBMediaServerDelegate::MakeBaseUrl(const tsm::http::HttpRequest& request,
                                                const tsm::http::HttpRequestContext& context) const {
    std::string host = request.GetHeaders().Get("Host");
    if (!IsValidHostHeader(host)) host = context.localAddress;
    // The port is always written.
    if (host.find(':') == std::string::npos) host += ":" + std::to_string(context.localPort);
    // The root is written in encoded form here, and ExtractResourcePath accepts that form as well
    // as the plain one.
    return "http://" + host + tsm::http::PercentEncode(m_FileRoot, kUnsafePathCharacters);
}

// Joins base and path with one slash added only where the base does not end in one. The path is
// encoded here, so a query string must be appended to the result and not passed in: its question
// mark would be escaped.
std::string CDBMediaServerDelegate::BuildResourceUri(const std::string& baseUrl, const std::string& path) {
    std::string uri = baseUrl;
    // The empty test comes first because back() on an empty string is undefined.
    if (uri.empty() || uri.back() != '/') uri += '/';
    return uri + tsm::http::PercentEncode(path, kUnsafePathCharacters);
}

// Undoes MakeBaseUrl and BuildResourceUri for the path of a request. Returns 0 with `path` set, or
// -1 with `path` untouched when the URL does not begin with the root. The plain root is compared
// without regard to case, the encoded one exactly.
int CDBMediaServerDelegate::ExtractResourcePath(const std::string& urlPath, std::string& path) const {
    size_t skip = 0;
    const std::string encodedRoot = tsm::http::PercentEncode(m_FileRoot, kUnsafePathCharacters);
    if (urlPath.size() >= m_FileRoot.size() &&
        tsm::str::EqualsNoCase(std::string_view(urlPath).substr(0, m_FileRoot.size()), m_FileRoot)) {
        skip = m_FileRoot.size();
    } else if (urlPath.compare(0, encodedRoot.size(), encodedRoot) == 0) {
        skip = encodedRoot.size();
    } else {
        return -1;
    }
    // Steps over the slash between root and path; the root "/" already contains it. With root
    // "/media" and URL "/media/a%20b", `skip` goes from 6 to 7 and the path becomes "a b". A URL
    // that is just the root gives an empty path.
    if (m_FileRoot != "/" && skip < urlPath.size()) ++skip;
    // Decoding comes last, because `skip` counts characters of the undecoded URL.
    path = tsm::http::PercentDecode(std::string_view(urlPath).substr(skip));
    return 0;
}

// Turns a folder record into a container. `id` is a working object that is asked for several ids
// in turn, so each result is copied into the container before the next call.
std::unique_ptr<CTSMMediaContainer> CDBMediaServerDelegate::BuildFromItemFolder(const CDBItemFolder& folder,
                                                                                const std::string& baseUrl,
                                                                                CDBObjectID& id, bool asChild,
                                                                                const CDBDevice& device) {
    auto container = std::make_unique<CTSMMediaContainer>(&folder, &device);
    const CDevice* definition = device.GetDefinition();
    const int type = definition ? definition->type : 0;
    container->title = folder.Title.empty() ? "Untitled" : folder.Title;
    container->description = folder.Description;
    // This class is a default: ListPage and BuildValueContainer may replace it afterwards.
    container->objectClass.type = type == kDevicePCHA || type == kDevicePCHC || type == kDeviceSagem
                                      ? "object.container"
                                      : "object.container.storageFolder";
    container->objectId = id.BuildContainerID(folder, folder.Type, asChild);
    container->parentId = id.GetParentObjectID();
    // Renderers that reach the media roots by their own ids get those ids back.
    if (tsm::str::EqualsNoCase(container->parentId, "0") && (type == kDevicePCHC || type == kDeviceSagem)) {
        const bool pchc = type == kDevicePCHC;
        // The subtypes pair with the table in ProcessObjectID: 3 is music, 1 is video, 2 is photo.
        // A video root therefore becomes "2" for a PCHC and "V" for a Sagem.
        if (folder.Subtype == 1) container->objectId = pchc ? "2" : "V";
        if (folder.Subtype == 3) container->objectId = pchc ? "1" : "A";
        if (folder.Subtype == 2) container->objectId = pchc ? "3" : "I";
    }
    container->restricted = true;
    // Added up from the counts in the folder record; no query runs here.
    container->childCount = folder.ChildFolderCount + folder.ChildFileCount;
    container->searchable = false;
    // Runs after `objectId` and `parentId` are copied out, since it builds another id, of type 16,
    // on the same `id` object.
    if (folder.ThumbnailID > 0 && definition && definition->folderthumbs)
        BuildFolderThumbnail(*container, baseUrl, folder, device, id);
    return container;
}

// Turns a file record into an item, with its resources added by the Build methods for its type.
// `file` and `forced` are working copies of the caller: the duration, the system and the
// transcoding switch in them may be overwritten on the way.
std::unique_ptr<CTSMMediaItem> CDBMediaServerDelegate::BuildFromItemFile(CDBItemFile& file, const std::string& baseUrl,
                                                                         CDBObjectID& id, const CDBDevice& device,
                                                                         CDBForcedFile& forced, int showPlayCounter) {
    auto item = std::make_unique<CTSMMediaItem>(&file, &device);
    const CDevice* definition = device.GetDefinition();
    item->title = file.Title.empty() ? "Untitled" : file.Title;
    // With a play count of 3, mode 1 gives "* Title" and mode 2 gives "Title (3)". Unplayed files
    // keep their plain title in both modes.
    if (file.PlayCount > 0) {
        if (showPlayCounter == 1) item->title = "* " + item->title;
        if (showPlayCounter == 2) item->title += " (" + std::to_string(file.PlayCount) + ")";
    }
    item->description = file.Description;
    item->longDescription = file.Description;
    item->objectId = id.BuildItemID(file, file.Type, 0);
    item->parentId = id.GetParentObjectID();
    item->referenceId = std::to_string(file.ID);
    item->date = W3CDate(file.DateCreated);
    item->album = file.Album;

    // Album artists are listed among the authors under their own role, not among the artists.
    for (const auto& person : file.AlbumArtists)
        if (!person->Data.empty()) item->authors.push_back({person->Data, "albumartist"});
    for (const auto& person : file.Artists)
        if (!person->Data.empty()) item->artists.push_back({person->Data, "artist"});
    for (const auto& person : file.Authors)
        if (!person->Data.empty()) item->authors.push_back({person->Data, "author"});
    // The creator is the first value that is not empty. Types 10 and 40 try album artists, then
    // artists, then authors; other types try the authors alone. The test for an empty creator in
    // each loop protects an earlier pick.
    if (file.Type == 10 || file.Type == 40) {
        for (const auto& person : file.AlbumArtists)
            if (item->creator.empty() && !person->Data.empty()) item->creator = person->Data;
        for (const auto& person : file.Artists)
            if (item->creator.empty() && !person->Data.empty()) item->creator = person->Data;
    }
    for (const auto& person : file.Authors)
        if (item->creator.empty() && !person->Data.empty()) item->creator = person->Data;
    for (const auto& genre : file.Genres)
        if (!genre->Data.empty()) item->genres.push_back(genre->Data);
    if (file.TrackOrder > 0) item->originalTrackNumber = file.TrackOrder;

    // Handed to the builders with the request and read again at the end for the title. While it is
    // empty, no suffix is taken from it.
    std::string extension;
    MediaResourceRequest request{*item, file, device, forced, id, baseUrl, extension};
    // A renderer counts as able to play a kind when its definition lists at least one format for
    // it. Without a definition all three are false.
    const bool video = definition && !definition->VideoFormats.empty();
    const bool audio = definition && !definition->AudioFormats.empty();
    const bool image = definition && !definition->ImageFormats.empty();
    if (file.Type == 11 && video) {
        bool first = true;
        bool perSystem = false;
        if (device.DeviceRegion == 0) {
            // With systems 1, 2 and 0, system 1 is built first. If that call reports `more`,
            // system 2 follows; otherwise the loop ends there. Zero entries are skipped, and only
            // the first call decides.
            for (int system : definition->system) {
                if (system == 0) continue;
                if (!first && !perSystem) break;
                forced.DeviceSystem = system;
                bool more = false;
                BuildVideo(request, more);
                if (first) perSystem = more;
                first = false;
            }
        }
        // Still true when the device has a fixed region or when its list holds nothing but zeros.
        // Either way one build with the device's region is made.
        if (first) {
            forced.DeviceSystem = device.DeviceRegion;
            bool more = false;
            BuildVideo(request, more);
        }
        BuildExternal(request, forced.SubtitleIndex > 0);
    } else if (file.Type == 10 && audio) {
        BuildAudio(request);
    } else if (file.Type == 12 && image) {
        BuildImage(request);
    } else if (file.Type == 60 && video) {
        forced.ForceTranscode = false;
        if (definition->description == 5) file.Duration = 160000000000LL;
        bool more = false;
        BuildVideo(request, more);
    } else if (file.Type == 50 && file.Subtype == 18 && audio) {
        forced.ForceTranscode = true;
        file.Duration = definition->type == kDeviceLG ? 10800000000LL : 160000000000LL;
        BuildAudio(request);
    } else if (!(file.Type == 50 && file.Subtype != 18)) {
        // Known types arrive here too when the renderer has no formats for them, such as type 11
        // without video formats. Type 50 with a subtype other than 18 passes without a message and
        // keeps its class.
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::BuildFromItemFile", "Unknown item type: %d", file.Type);
        item->objectClass.type = "object.item";
    }

    if (file.ThumbnailID > 0 && image) BuildThumbnail(*item, baseUrl, file, device, id);

    if (definition && definition->fileext != 0) {
        // For an LG any nonzero `fileext` adds a suffix, for other renderers only the value 1. An
        // image titled "Holiday" becomes "Holiday.jpg", or "Holiday" plus its own extension if
        // that is mpo.
        if (definition->type == kDeviceLG) {
            if ((file.Type == 10 || file.Type == 11) && !extension.empty()) item->title += "." + extension;
            if (file.Type == 12)
                item->title += tsm::str::EqualsNoCase(file.Extension, "mpo") ? "." + file.Extension : ".jpg";
        } else if (definition->fileext == 1 && !extension.empty()) {
            item->title += "." + extension;
        }
    }
    return item;
}

// Adds the thumbnail as icon, album art and resource, or nothing at all when the renderer has no
// definition or no suitable format.
void CDBMediaServerDelegate::BuildThumbnail(CTSMMediaItem& item, const std::string& baseUrl, const CDBItemFile& file,
                                            const CDBDevice& device, CDBObjectID& id) {
    CDevices* devices = m_Host.GetDevices();
    const CDevice* definition = device.GetDefinition();
    if (!devices || !definition) return;
    CDevicesFormatChoice choice;
    // A fresh override record, so the one prepared for the file itself neither steers the
    // thumbnail nor gets changed by it.
    CDBForcedFile forced;
    const CDevicesFormat* format = devices->FindTranscodingFormatImage(device, file, choice, true, forced, false);
    if (!format) return;
    tsm::upnp::MediaItemResource resource;
    FillThumbnailResource(resource, *format, device);
    resource.uri = BuildResourceUri(baseUrl, id.BuildItemID(file, 13, 0)) + ExtensionSuffix(*definition, *format);
    // Appended after the encoding in BuildResourceUri and after the extension, so the question
    // mark stays a real one.
    if (definition->type == kDeviceSharp) resource.uri += "?thumbnail=true";
    // Only looked for: a browse neither makes the copy nor its folder.
    resource.size = AnnouncedImageSize(*definition, [&] {
        CTranscoder transcoder(true, m_Host.GetThreadTranscoders());
        return transcoder.GetListingPath(file, 13, device, format, choice);
    });
    // The URI is copied twice before the resource is moved away below.
    item.iconUri = resource.uri;
    item.albumArts.push_back({resource.uri, format->dlna[0]});
    item.resources.push_back(std::move(resource));
}

void CDBMediaServerDelegate::BuildFolderThumbnail(CTSMMediaContainer& container, const std::string& baseUrl,
                                                  const CDBItemFolder& folder, const CDBDevice& device,
                                                  CDBObjectID& id) {
    const CDevice* definition = device.GetDefinition();
    // Folder art has one fixed format per definition, so no format search is needed; without that
    // format the container stays without art.
    if (!definition || !definition->ThumbnailFormat) return;
    const CDevicesFormat& format = *definition->ThumbnailFormat;
    tsm::upnp::MediaItemResource resource;
    FillThumbnailResource(resource, format, device);
    resource.uri =
        BuildResourceUri(baseUrl, id.BuildContainerID(folder, 16, false)) + ExtensionSuffix(*definition, format);
    resource.size = AnnouncedImageSize(*definition);
    resource.transformed = true;
    container.iconUri = resource.uri;
    container.albumArts.push_back({resource.uri, format.dlna[0]});
    container.resources.push_back(std::move(resource));
}
