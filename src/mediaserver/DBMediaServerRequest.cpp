// Every GET or HEAD of a resource URL: which renderer asks, for which library
// row, in which form, and who answers it.

#include <memory>
#include <string>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/MediaServerHost.h"
#include "mediaserver/MediaServerLog.h"
#include "platform/http/HttpResult.h"
#include "platform/http/MemoryInputStream.h"
#include "platform/runtime/StringUtil.h"

namespace {

// These numbers are the type part of an object id. 40, 41 and 42 are also what BuildAudio,
// BuildVideo and BuildImage write into the URL of a copy that is not native, so a value changed
// here must change there too, or listed URLs will no longer reach the encoder branch of
// DispatchFile.
constexpr int kThumbnail = 13, kSubtitle = 14, kMetadata = 15, kFolderImage = 16;
constexpr int kAudioRendition = 40, kVideoRendition = 41, kImageRendition = 42, kLiveStream = 60;

// The thread's main and configuration connections go back on every way out: the
// HTTP thread may end with the request.
struct ConnectionRelease {
    ~ConnectionRelease() {
        CDBConfig::ReleaseDB(false);
        CDB::ReleaseDB(false);
    }
};

// What an object id is written with: digits, the letters of its parts and
// suffixes, and a dotted extension. Anything else ("/", "..", controls) is no id,
// however leniently the parser would read it.
bool IsIdText(const std::string& path) {
    // The ".." search is needed beside the character test below, which lets single dots through
    // for the extension: "a..b" holds only allowed characters and is still refused.
    if (path.empty() || path.size() > CDBObjectID::kMaxLength || path.find("..") != std::string::npos) return false;
    // Plain ASCII ranges are compared, so the result depends neither on the locale nor on the sign
    // of char; a byte above 127 is refused.
    for (const char c : path) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '.' && c != '-') return false;
    }
    return true;
}

// The subtitle kind a "sub=" query names by its extension, 0 for none.
int SubtitleKindOfQuery(const std::string& query) {
    // The kinds must agree with those CDBObjectID::GetSubtitleKind gives, since both end up as the
    // subtitleKind of ServeExternalFile. Each extension keeps its dot, so the parameter name in
    // "sub=" does not itself count as ".sub".
    static const std::pair<const char*, int> kExtensions[] = {
        {".srt", 9}, {".smi", 10}, {".sub", 11}, {".ass", 21}, {".idx", 23}};
    // The extension is looked for anywhere in the query and the table order decides:
    // "sub=a.srt.ass" gives 9, not 21.
    for (const auto& [extension, kind] : kExtensions)
        if ((tsm::str::FindNoCase(query, extension) != std::string::npos)) return kind;
    return 0;
}

// The kinds DispatchFile gets from the transcoder; every other kind that reaches this test is
// served from the file's own path.
bool IsRenditionKind(int kind) {
    return kind == kThumbnail || kind == kAudioRendition || kind == kVideoRendition || kind == kImageRendition;
}

}  // namespace

// What one request carries from ProcessFileRequest to DispatchFile and ServeExternalFile. The
// three references belong to the caller and must outlive it, while device, id and file are owned
// here. The kind starts as the id's type and may be rewritten by DispatchFile, so it can differ
// from file->Type.
struct CDBMediaServerDelegate::ResourceRequest {
    tsm::http::HttpRequest& request;
    const tsm::http::HttpRequestContext& context;
    tsm::http::HttpResponse& response;
    std::unique_ptr<CDBDevice> device;
    std::unique_ptr<CDBObjectID> id;
    std::unique_ptr<CDBItemFile> file;
    bool head = false;
    int kind = 0;
};

// Applies the two access settings of the device row, the general switch first. It only logs and
// returns a result; the response is left as it was.
int CDBMediaServerDelegate::CheckAccess(const CDBDevice& device, const tsm::http::HttpRequestContext& context) {
    if (!device.DeviceAccess) {
        MEDIASERVER_LOG(INFO, "CDBMediaServer::CheckAccess", "Device is blocked from access: %s",
                        device.DeviceFriendlyName.c_str());
        return tsm::kResultPermissionDenied;
    }
    if (!device.DeviceAccessIP.empty() && !tsm::str::EqualsNoCase(device.DeviceAccessIP, context.localAddress)) {
        MEDIASERVER_LOG(INFO, "CDBMediaServer::CheckAccess",
                        "Device [%s] can only be accessed on IP %s, current request from %s to %s",
                        device.DeviceFriendlyName.c_str(), device.DeviceAccessIP.c_str(), context.remoteAddress.c_str(),
                        context.localAddress.c_str());
        return tsm::kResultPermissionDenied;
    }
    return tsm::kResultSuccess;
}

// Passes the request through its gates in order: known device, method, access, id, file row,
// parental level. Only then does DispatchFile choose the form. An error already written into the
// response, such as a 404, still returns kResultSuccess; a denial returns kResultPermissionDenied
// and sets no status here.
int CDBMediaServerDelegate::ProcessFileRequest(tsm::http::HttpRequest& request,
                                               const tsm::http::HttpRequestContext& context,
                                               tsm::http::HttpResponse& response) {
    // Declared before the request state so that it is destroyed after it: the device, id and file
    // records are gone before the connections are released.
    ConnectionRelease release;
    CDB::GetDB(true);
    ResourceRequest state{request, context, response, nullptr, nullptr, nullptr, false, 0};
    if (CDevices* devices = m_Host.GetDevices())
        state.device = devices->GetDeviceHttp(request, context.localAddress, context.remoteAddress);
    if (!state.device) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ProcessFileRequest", "Device not found!");
        return tsm::kResultSuccess;
    }
    if (!request.IsMethod("GET") && !request.IsMethod("HEAD")) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ProcessFileRequest", "Unknown request method!");
        response.SetStatus(500, "Internal Server Error");
        return tsm::kResultSuccess;
    }
    state.head = request.IsMethod("HEAD");
    // A renderer that may not use the server now gets nothing of the library.
    if (CheckAccess(*state.device, context) != tsm::kResultSuccess || CDBFuncs::IsDeviceBlocked(state.device.get()))
        return tsm::kResultPermissionDenied;

    std::string path;
    // A path that cannot be extracted or is too long becomes empty. IsIdText refuses an empty
    // path, so both cases end in the 404 below, and the id parser gets no text over kMaxLength.
    if (ExtractResourcePath(request.GetPath(), path) != 0) path.clear();
    if (path.size() > CDBObjectID::kMaxLength) path.clear();
    MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::ProcessFileRequest", "Url: %s, path: %s",
                    request.GetTarget().c_str(), path.c_str());
    // Tested before the id is parsed, as these pages are not named by an object id. The device
    // moves into the call, so nothing after it may use state.device.
    if (path.size() >= 4 && tsm::str::EqualsNoCase(path.substr(0, 4), "html"))
        return ServeHTML(request, context, response, std::move(state.device));

    state.id = std::make_unique<CDBObjectID>(path);
    if (!IsIdText(path) || !state.id->IsValid()) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ProcessFileRequest", "Object ID not valid!");
        response.SetStatus(404, "File Not Found");
        return tsm::kResultSuccess;
    }
    state.kind = state.id->GetType();
    // The item number goes straight to ServeImage and is not looked up as a file, so this must
    // come before the file type test and GetItemFile.
    if (state.kind == kFolderImage)
        return ServeImage(request, response, state.id->GetItemID(), std::move(state.device));
    if (!CDBFuncs::IsFileType(state.kind) && state.kind != kLiveStream) {
        response.SetStatus(404, "File Not Found");
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ProcessFileRequest", "Wrong ID type!");
        return tsm::kResultSuccess;
    }
    // A failed call and a missing row are treated alike. From here on state.file is set, which
    // DispatchFile relies on when it dereferences it.
    if (!CDB::GetDB(true)->GetItemFile(state.id->GetItemID(), state.file) || !state.file) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ProcessFileRequest", "File not found!");
        response.SetStatus(404, "File Not Found");
        return tsm::kResultSuccess;
    }
    // What the renderer's listings hide is not served to it either.
    const int level = CDBFuncs::GetDeviceParentalRating(state.device.get());
    // Level 0 means no limit. With level 12, a file rated 12 is served and one rated 16 is denied.
    if (level != 0 && state.file->Parental > level) {
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::ProcessFileRequest", "Parental level %d hides file %lld", level,
                        state.file->ID);
        return tsm::kResultPermissionDenied;
    }
    return DispatchFile(state);
}

// Settles the final kind from the id and the query, then the path to serve, then the headers, and
// last the body. External files leave early; renditions get their path from the transcoder, all
// else from the file row. Needs device, id and file to be set.
int CDBMediaServerDelegate::DispatchFile(ResourceRequest& state) {
    const int subtitleKind = state.id->GetSubtitleKind();
    // An id ending in a subtitle extension (".srt" ... ".mdvd.sub") asks for that external file.
    if (GetExternalFileType(subtitleKind) != 0) state.kind = kSubtitle;
    const std::string& query = state.request.GetQuery();
    if (state.kind == kSubtitle || state.kind == kMetadata) {
        if (query.empty()) return ServeExternalFile(state, subtitleKind);
        if ((tsm::str::FindNoCase(query, "sub=") != std::string::npos))
            return ServeExternalFile(state, SubtitleKindOfQuery(query));
        return tsm::kResultSuccess;
    }
    // The picture queries must be the whole query, in either case: "albumArt=true&x=1" does not
    // match. "sub=" may stand anywhere. Any other query is ignored and the id's kind stands.
    if (!query.empty()) {
        if (tsm::str::EqualsNoCase(query, "albumArt=true") || tsm::str::EqualsNoCase(query, "thumbnail=true")) {
            state.kind = kThumbnail;
        } else if ((tsm::str::FindNoCase(query, "sub=") != std::string::npos)) {
            state.kind = kSubtitle;
            return ServeExternalFile(state, SubtitleKindOfQuery(query));
        }
    }

    CDevices* devices = m_Host.GetDevices();
    CDBItemFile& file = *state.file;
    const CDBDevice& device = *state.device;
    const CDevice* definition = device.GetDefinition();
    CDBForcedFile options;
    const CDevicesFormat* format = nullptr;
    std::string served;
    long long transcodingID = 0;
    if (IsRenditionKind(state.kind)) {
        // The renderer's chosen format holds for every kind of file here, online
        // and captured ones included: only listings leave those to their own rules.
        options.FileID = file.ID;
        // FileID and DeviceID tell GetForcedFile which choice to load, so they are set before it.
        // DeviceSystem is set after it, so that the system named in the URL stands whatever was
        // loaded.
        options.DeviceID = device.ID;
        options.QueueTranscode = false;
        CDB::GetDB(true)->GetForcedFile(options);
        options.DeviceSystem = state.id->GetSystem();
        // Subtype 12 is a DVD title, made of several files, which BuildVideo always offers as a
        // transcode.
        if (file.Subtype == 12) options.IsRemuxing = true;
        CTranscoder transcoder(true, m_Host.GetThreadTranscoders());
        CDevicesFormatChoice choice;
        if (state.kind == kThumbnail)
            format = devices->FindTranscodingFormatImage(device, file, choice, true, options, false);
        else if (state.kind == kAudioRendition)
            format = devices->FindTranscodingFormatAudio(device, file, choice, options, false);
        else if (state.kind == kVideoRendition)
            format = devices->FindTranscodingFormatVideo(device, file, choice, options, false, true, false);
        else
            format = devices->FindTranscodingFormatImage(device, file, choice, false, options, false);
        // A HEAD names the rendition without producing it.
        if (file.Subtype == 19 || file.Subtype == 20) {
            // GetStream takes the format by reference and so needs one; without it the path stays
            // empty and the request ends in the 404 below. GetFilePath takes a pointer and is
            // called even when no format was found.
            if (format)
                served =
                    transcoder.GetStream(file, state.kind, device, *devices, *format, choice, !state.head, options);
        } else {
            served = transcoder.GetFilePath(file, state.kind, device, *devices, format, choice, !state.head, options);
        }
        if (!served.empty()) {
            transcodingID = CDBHelper::GetDB(true)->GetTranscodingID(served);
            // ConnectionRelease covers only the main and configuration connections, so the
            // helper's is given back here.
            CDBHelper::ReleaseDB(false);
        }
        if (served.empty()) {
            MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ProcessFileRequest", "Failed to transcode the file!");
            state.response.SetStatus(404, "File Not Found");
            return tsm::kResultSuccess;
        }
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::ProcessFileRequest",
                        "Responding with transcoded file (device definition: %s, %s): %s",
                        device.DeviceDefinition.c_str(), definition ? definition->DisplayName.c_str() : "",
                        served.c_str());
    } else {
        // Here format stays null, transcodingID 0 and options at their defaults, and the calls
        // below receive them so.
        served = file.Path;
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::ProcessFileRequest",
                        "Responding with native file (device definition: %s, %s): %s", device.DeviceDefinition.c_str(),
                        definition ? definition->DisplayName.c_str() : "", served.c_str());
    }

    const std::string mime = devices->GetMimeForRequest(device, file, state.kind, options, true);
    if (mime.empty()) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ProcessFileRequest", "Unable to find mime type for the file!");
        return tsm::kResultNoSuchItem;
    }
    state.response.SetContentType(mime);
    long long startByte = 0;
    // Must come before the tests below, which read the status and Content-Length it leaves in the
    // response; ServeFile then begins at startByte.
    BuildHeader(state.request, state.response, served, file, device, state.kind, file.Subtype, startByte, transcodingID,
                mime, options, state.head, *state.id, format);
    if (state.head) {
        // A GET without a length (a rendition still to be written, a size trick
        // that announces none) ends with the connection; its HEAD must not claim
        // an empty body. An entity of unknown length that is never sent says so.
        if (state.response.GetStatusCode() < 400 && !state.response.GetHeaders().Has("Content-Length"))
            state.response.SetBodyStream(std::make_unique<tsm::http::MemoryInputStream>(std::string()), false);
        return tsm::kResultSuccess;
    }
    // A refused range gets no media bytes: the renderer's next request on the
    // connection must not find them in its way.
    if (state.response.GetStatusCode() >= 400 || state.response.GetHeaders().Get("Content-Length") == "0") {
        // Replaces any length already announced for a refused request, so that the renderer does
        // not wait for bytes that are not sent.
        state.response.GetHeaders().Set("Content-Length", "0");
        return tsm::kResultSuccess;
    }
    // The row's type decides, not the requested kind: a stream asked for as a video rendition has
    // kind 41 but type 60, and still goes to ServeLiveStream.
    if (file.Type == kLiveStream)
        return ServeLiveStream(state.request, state.response, file, state.kind, device, transcodingID);
    return ServeFile(state.request, state.response, served, file, state.kind, startByte, device, transcodingID, format);
}

// Expects state.kind to be kSubtitle or kMetadata already. A subtitleKind of 0 means that neither
// the id nor the query named a known extension.
int CDBMediaServerDelegate::ServeExternalFile(ResourceRequest& state, int subtitleKind) {
    return ServeExternal(state.request, state.response, *state.file, state.kind, subtitleKind, *state.device,
                         state.head, *state.id);
}
