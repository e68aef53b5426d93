// Answers for the subtitle and metadata files of library files: the stored file
// sent as it is, byte for byte, from the file, or Samsung's metadata document made
// for a video without one. Only the requested type picks the file; nothing of the URL names a path.

#include <cerrno>
#include <memory>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Device.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/TSMDeviceTypes.h"
#include "platform/http/FileInputStream.h"
#include "platform/http/MemoryInputStream.h"

namespace {

constexpr const char* kServeExternal = "CDBMediaServerDelegate::ServeExternal";

// The MIME type a subtitle kind is answered with, "" for an unknown kind.
const char* SubtitleMime(int subtitleKind, int family) {
    switch (subtitleKind) {
        case 9:
            return "text/srt";
        case 10:
            return family == kDeviceLG ? "text/smi" : "smi/caption";
        case 11:
            return "text/sub";
        case 21:
            return "text/ssa";
        case 22:
            return "text/plain";
        case 23:
            return "text/idx";
        default:
            return "";
    }
}

// The stored external file of that type, opened to be sent from the file in
// pieces as media files are (never read whole: one may be hundreds of MB); null
// when there is none, it is empty, or it cannot be opened.
std::unique_ptr<tsm::http::InputStream> OpenStoredFile(long long fileID, int type) {
    std::string path;
    CDB::GetDB(true)->GetExternalFile(fileID, type, path);
    if (path.empty()) return nullptr;
    auto stream = std::make_unique<tsm::http::FileInputStream>();
    const int result = stream->Open(path);
    long long size = 0;
    if (result != tsm::kResultSuccess) {
        if (result != tsm::kResultNoSuchItem)
            MEDIASERVER_LOG(SEVERE, kServeExternal, "File: %s (%d, %d)", path.c_str(), result, errno);
        return nullptr;
    }
    if (stream->GetSize(size) != tsm::kResultSuccess || size == 0) return nullptr;
    return stream;
}

}  // namespace

int CDBMediaServerDelegate::ServeExternal(tsm::http::HttpRequest& request, tsm::http::HttpResponse& response,
                                          CDBItemFile& file, int kind, int subtitleKind, const CDBDevice& device,
                                          bool head, CDBObjectID& id) {
    const CDevice* definition = device.GetDefinition();
    const int family = definition ? definition->type : 0;
    std::unique_ptr<tsm::http::InputStream> body;
    std::string mime;
    if (kind == 14) {
        mime = SubtitleMime(subtitleKind, family);
        if (const int type = GetExternalFileType(subtitleKind)) body = OpenStoredFile(file.ID, type);
    } else if (kind == 15) {
        mime = "mta/metafile";
        body = OpenStoredFile(file.ID, kSubtitleMetadata);
        // The generated document is a few KiB whatever the video.
        if (!body) body = std::make_unique<tsm::http::MemoryInputStream>(BuildMetadataDocument(file.Duration));
    }
    if (!body) {
        response.SetStatus(404, "File Not Found");
        CDB::ReleaseDB(false);
        return 0;
    }
    // Ranges, HEAD and the DLNA headers as for media; the length is that of the stored file or document.
    response.SetContentType(mime);
    long long start = 0;
    CDBForcedFile options;
    BuildHeader(request, response, "", file, device, kind, subtitleKind, start, 0, mime, options, head, id, nullptr);
    // A refused range gets no bytes, so that the connection stays usable.
    const bool refused = response.GetStatusCode() >= 400 || response.GetHeaders().Get("Content-Length") == "0";
    if (refused) response.GetHeaders().Set("Content-Length", "0");
    if (!head && !refused) {
        if (body->Seek(start) != tsm::kResultSuccess) {
            long long size = 0;
            if (body->GetSize(size) != tsm::kResultSuccess)
                MEDIASERVER_LOG(SEVERE, kServeExternal, "Failed to get stream size!");
            MEDIASERVER_LOG(SEVERE, kServeExternal, "Failed to seek in stream to byte: %lld, out of %lld", start, size);
        }
        response.SetBodyStream(std::move(body));
    }
    CDB::ReleaseDB(false);
    return 0;
}
