// The bodies of resource responses: media files and renditions read as they
// grow, live streams from their UDP feed, and folder images from the library.

#include <arpa/inet.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Library/Streaming/DBGrowingBufferStream.h"
#include "core/Library/Streaming/DBGrowingBufferStreamUDP.h"
#include "core/Records/DBFileColumns.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBStreaming.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/MediaServerLog.h"
#include "platform/http/HttpDate.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/StringUtil.h"

namespace {

constexpr int kThumbnail = 13, kAudioRendition = 40, kVideoRendition = 41, kImageRendition = 42;

// Online streams are not on this machine, and a capture device is no file.
bool IsLocalFile(const CDBItemFile& file) {
    return !tsm::str::StartsWithNoCase(file.Path, "http:") && !tsm::str::StartsWithNoCase(file.Path, "mmsh:") &&
           !tsm::str::EqualsNoCase(file.Container, "dshow");
}

}  // namespace

long long CDBMediaServerDelegate::GetOrAddStreaming(const CDBItemFile& file, const CDBDevice& device,
                                                    long long totalBytes, long long transcodingID) {
    CDBHelper* helper = CDBHelper::GetDB(true);
    long long id = helper->GetStreamingID(file.ID, device.ID);
    if (id < 1) {
        CDBStreaming row;
        CopyFileColumns(file, row);
        row.DeviceID = device.ID;
        row.TotalBytes = totalBytes;
        row.Origin = 1;
        row.StartTime = row.LastSent = tsm::OleDateTime::GetCurrentTime();
        row.TranscodingID = transcodingID;
        if (const CDevice* definition = device.GetDefinition()) row.StatusSeconds = definition->statusseconds;
        // One row per file and renderer even when two first requests meet: the
        // insert of the second fails on the table's unique index and reads the first's.
        id = helper->AddStreaming(row);
        if (id < 1) id = helper->GetStreamingID(file.ID, device.ID);
    }
    // The connection stays for the stream, which writes the row at once and lets
    // the connection go when it closes; one open per request is costly enough.
    return id;
}

int CDBMediaServerDelegate::ServeFile(tsm::http::HttpRequest&, tsm::http::HttpResponse& response,
                                      const std::string& path, CDBItemFile& file, int kind, long long startByte,
                                      const CDBDevice& device, long long transcodingID, const CDevicesFormat* format) {
    MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::ServeFile", "File: %lld, device: %lld", file.ID, device.ID);
    std::error_code error;
    if (IsLocalFile(file) && !std::filesystem::exists(file.Path, error)) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ServeFile", "File does not exist: %s", file.Path.c_str());
        return tsm::kResultNoSuchItem;
    }
    long long streamingID = 0;
    if (kind != kThumbnail) {
        bool exists = false, estimated = false;
        const long long size = GetFileSize(file, path, kind, file.Subtype, format, exists, transcodingID, estimated);
        streamingID = GetOrAddStreaming(file, device, size, transcodingID);
    }
    auto stream = std::make_unique<CDBGrowingBufferStream>(path, kind, streamingID);
    CDBGrowingBufferStream& body = *stream;
    // The headers carry the length the renderer is told, which may not be the file's.
    response.SetBodyStream(std::move(stream), false);
    if (body.Seek(startByte) != tsm::kResultSuccess) {
        long long size = 0;
        if (body.GetSize(size) != tsm::kResultSuccess)
            MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ServeFile", "Failed to get stream size!");
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::ServeFile",
                        "Failed to seek in stream to byte: %lld, out of %lld", startByte, size);
    }
    return tsm::kResultSuccess;
}

int CDBMediaServerDelegate::ServeLiveStream(tsm::http::HttpRequest&, tsm::http::HttpResponse& response,
                                            const CDBItemFile& file, int, const CDBDevice& device,
                                            long long transcodingID) {
    const long long streamingID = GetOrAddStreaming(file, device, 0, transcodingID);
    const size_t colon = file.Path.find(':');
    std::string address = file.Path.substr(0, colon);
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) address = "0.0.0.0";
    int port = 0;
    if (colon != std::string::npos) {
        for (size_t i = colon + 1; i < file.Path.size() && file.Path[i] >= '0' && file.Path[i] <= '9' && port <= 65535;
             ++i)
            port = port * 10 + (file.Path[i] - '0');
    }
    response.SetBodyStream(std::make_unique<CDBGrowingBufferStreamUDP>(address, port, &device, streamingID), false);
    return tsm::kResultSuccess;
}

int CDBMediaServerDelegate::ServeImage(tsm::http::HttpRequest&, tsm::http::HttpResponse& response, long long folderID,
                                       std::unique_ptr<CDBDevice> device) {
    std::unique_ptr<CDBItemFolder> folder;
    // A folder or picture that is not there is not found: an empty 200 would pass
    // for a picture.
    int result = tsm::kResultNoSuchItem;
    if (CDB::GetDB(true)->GetItemFolder(folderID, folder, false, device.get()) && folder) {
        const int level = CDBFuncs::GetDeviceParentalRating(device.get());
        std::unique_ptr<unsigned char[]> data;
        unsigned size = 0;
        if (level != 0 && folder->Parental > level) {
            result = tsm::kResultPermissionDenied;
        } else if (CDB::GetDB(true)->GetThumbnailImage(folder->ThumbnailID, data, size) && data) {
            const std::string now = tsm::http::FormatHttpDateNow();
            response.SetContentType("image/jpeg");
            tsm::http::HttpHeaders& headers = response.GetHeaders();
            headers.Set("Content-Type", "image/jpeg");
            headers.Set("Content-Length", std::to_string(size));
            headers.Set("Date", now);
            headers.Set("Last-Modified", now);
            headers.Add("EXT", "");
            headers.Set("Cache-Control", "no-cache");
            headers.Set("TransferMode.DLNA.ORG", "Interactive");
            response.SetBody(std::string(reinterpret_cast<const char*>(data.get()), size));
            result = tsm::kResultSuccess;
        }
    }
    CDB::ReleaseDB(false);
    return result;
}
