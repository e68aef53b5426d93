// Answers for the subtitle and metadata files of library files: the stored file
// sent as it is, byte for byte, or Samsung's metadata document made for a video
// without one. Only the requested type picks the file; nothing of the URL names a path.

#include <cerrno>
#include <exception>
#include <memory>
#include <new>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Devices/Device.h"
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
        case 9: return "text/srt";
        case 10: return family == kDeviceLG ? "text/smi" : "smi/caption";
        case 11: return "text/sub";
        case 21: return "text/ssa";
        case 22: return "text/plain";
        case 23: return "text/idx";
        default: return "";
    }
}

// The whole of the stored external file of that type; "" when there is none or it cannot be read.
std::string ReadStoredFile(long long fileID, int type) {
    std::string path;
    CDB::GetDB(true)->GetExternalFile(fileID, type, path);
    bool exists = false;
    if (path.empty()) return {};
    CDBFuncs::GetFileSize(path, exists);
    if (!exists) return {};
    std::string data;
    try {
        tsm::http::FileInputStream stream;
        int result = stream.Open(path);
        long long size = 0;
        if (result == tsm::kResultSuccess) result = stream.GetSize(size);
        if (result == tsm::kResultSuccess) {
            data.resize(static_cast<size_t>(size));
            size_t filled = 0;
            while (filled < data.size() && result == tsm::kResultSuccess) {
                size_t read = 0;
                result = stream.Read(&data[filled], data.size() - filled, read);
                filled += read;
            }
            // A file cut short while it was read is sent as far as it goes.
            if (result == tsm::kResultEndOfStream) result = tsm::kResultSuccess;
            data.resize(filled);
        }
        if (result != tsm::kResultSuccess) {
            MEDIASERVER_LOG(SEVERE, kServeExternal, "File: %s (%d, %d)", path.c_str(), result, errno);
            return {};
        }
    } catch (const std::bad_alloc&) {
        MEDIASERVER_LOG(SEVERE, kServeExternal, "Memory: %s", path.c_str());
        return {};
    } catch (const std::exception&) {
        MEDIASERVER_LOG(SEVERE, kServeExternal, "General: %s", path.c_str());
        return {};
    }
    return data;
}

}  // namespace

int CDBMediaServerDelegate::ServeExternal(tsm::http::HttpRequest& request, tsm::http::HttpResponse& response,
                                          CDBItemFile& file, int kind, int subtitleKind, const CDBDevice& device,
                                          bool head, CDBObjectID& id) {
    const CDevice* definition = device.GetDefinition();
    const int family = definition ? definition->type : 0;
    std::string body;
    std::string mime;
    if (kind == 14) {
        mime = SubtitleMime(subtitleKind, family);
        if (const int type = GetExternalFileType(subtitleKind)) body = ReadStoredFile(file.ID, type);
    } else if (kind == 15) {
        mime = "mta/metafile";
        body = ReadStoredFile(file.ID, kSubtitleMetadata);
        if (body.empty()) body = BuildMetadataDocument(file.Duration);
    }
    if (body.empty()) {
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
    const bool refused =
        response.GetStatusCode() >= 400 || response.GetHeaders().Get("Content-Length") == "0";
    if (refused) response.GetHeaders().Set("Content-Length", "0");
    if (!head && !refused) {
        auto stream = std::make_unique<tsm::http::MemoryInputStream>(std::move(body));
        if (stream->Seek(start) != tsm::kResultSuccess) {
            long long size = 0;
            if (stream->GetSize(size) != tsm::kResultSuccess)
                MEDIASERVER_LOG(SEVERE, kServeExternal, "Failed to get stream size!");
            MEDIASERVER_LOG(SEVERE, kServeExternal, "Failed to seek in stream to byte: %lld, out of %lld", start,
                            size);
        }
        response.SetBodyStream(std::move(stream));
    }
    CDB::ReleaseDB(false);
    return 0;
}
