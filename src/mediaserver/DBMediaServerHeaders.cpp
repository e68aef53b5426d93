// The status and headers of a media response: sizes as each renderer copes with
// them, byte ranges (DBMediaServerHeadersRange.cpp), dates and caching, and the
// DLNA and Samsung headers a renderer asks for.

#include <algorithm>
#include <ctime>
#include <list>
#include <memory>
#include <string>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/DBMediaServerHeadersValues.h"
#include "mediaserver/MediaServerHost.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/TSMDeviceTypes.h"
#include "platform/http/HttpDate.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/OleDateTimeSpan.h"
#include "platform/runtime/StringUtil.h"

namespace {

// One HeaderValues object carries the state of a response from step to step. BuildHeader fills it
// with the renderer's definition, the duration, the size mode and the sizes, then passes it to the
// time seek and range steps, which may end the answer early. SetContentLength next turns the mode
// and the kind of item into the length text, and SetDlnaHeaders adds what the renderer asked for.
// The order matters, since each step reads fields that earlier ones have set, and the length may
// be cut down or replaced on the way.
constexpr long long kDefaultMaxSize = 17179869184LL;

// The renderers read these dates as local wall times: they are written as they
// stand, under the name GMT.
std::string WallTimeAsHttpDate(const tsm::OleDateTime& time) {
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. timegm
    // applies no time zone, so 14:30 on the local clock is still 14:30 in the header; mktime would
    // shift it by the local offset.
    std::tm fields{};
    fields.tm_year = time.GetYear() - 1900;
    fields.tm_mon = time.GetMonth() - 1;
    fields.tm_mday = time.GetDay();
    fields.tm_hour = time.GetHour();
    fields.tm_min = time.GetMinute();
    fields.tm_sec = time.GetSecond();
    return tsm::http::FormatHttpDate(timegm(&fields));
}

// The result selects the case in SetContentLength. Subtitle and metadata items get 0, which always
// states the real length; a device without a definition gets 1 for the other kinds.
int SizeTrickMode(const CDevice* definition, int kind) {
    if (kind == 14 || kind == 15) return 0;
    if (!definition) return 1;
    if (kind == 10 || kind == 40) return definition->sizetrickaudio;
    if (kind == 11 || kind == 41) return definition->sizetrickvideo;
    if (kind == 12 || kind == 42 || kind == 13) return definition->sizetrickimage;
    return 1;
}

// A transfer mode a renderer may ask to have echoed; any other text is not sent back.
bool IsTransferMode(const std::string& mode) {
    return tsm::str::EqualsNoCase(mode, "Streaming") || tsm::str::EqualsNoCase(mode, "Interactive") ||
           tsm::str::EqualsNoCase(mode, "Background");
}

}  // namespace

// Gives the length announced when the real one can't be told. It reads definition, mode and
// duration, so BuildHeader must set those first. A limit of 0 or less in the definition counts as
// unset, and the fallback for audio and video is 16 GiB. Only kind 41 goes on past the switch.
long long CDBMediaServerDelegate::HeaderValues::MaximumSize(CDevices* devices) const {
    const long long maxV = definition ? definition->maxsizev : 0;
    const long long maxA = definition ? definition->maxsizea : 0;
    const long long maxI = definition ? definition->maxsizei : 0;
    switch (kind) {
        case 10:
        case 40:
            return maxA > 0 ? maxA : kDefaultMaxSize;
        case 12:
        case 42:
            return maxI > 0 ? maxI : 163840000;
        case 13:
            return maxI > 0 ? maxI : 32000;
        case 11:
            return maxV > 0 ? maxV : kDefaultMaxSize;
        case 41:
            break;
        default:
            return kDefaultMaxSize;
    }
    long long maximum = maxV > 0 ? maxV : kDefaultMaxSize;
    // These are the modes in which SetContentLength can choose the maximum, so the format lookup
    // is spared for the others.
    if ((mode == 2 || mode == 4 || mode == 5 || mode == 7) && devices) {
        CDevicesFormatChoice choice;
        const CDevicesFormat* format =
            devices->FindTranscodingFormatVideo(device, file, choice, options, false, true, false);
        if (format && format->dynsize) {
            // Bitrates are in bits per second and file.Duration in microseconds. At 8000000 bits
            // per second this is 1000000 bytes per second, and a duration of 60000000 (one minute)
            // gives a maximum of 60000000 bytes. The file's own bitrate is used when the chosen
            // format has none, and if both are missing the definition's limit stays.
            const long long bytesPerSecond = choice.Video.Bitrate > 0 ? choice.Video.Bitrate / 8 : file.Bitrate / 8;
            if (bytesPerSecond > 0 && duration > 0) maximum = bytesPerSecond * file.Duration / 1000000;
        }
    }
    return maximum;
}

// Success doesn't mean that a body may follow: a refused range or time seek also returns it, with
// startByte left at 0. A caller must look at the status and Content-Length before sending bytes,
// as ServeExternal does, and must seek the body to startByte itself.
int CDBMediaServerDelegate::BuildHeader(tsm::http::HttpRequest& request, tsm::http::HttpResponse& response,
                                        const std::string& path, CDBItemFile& file, const CDBDevice& device, int kind,
                                        int subtype, long long& startByte, long long transcodingID,
                                        const std::string& mime, CDBForcedFile& options, bool head, CDBObjectID& id,
                                        const CDevicesFormat* format) {
    startByte = 0;
    HeaderValues values(file, path, device, kind, head, transcodingID, options, id, format);
    values.definition = device.GetDefinition();
    values.type = values.definition ? values.definition->type : 0;
    values.duration = static_cast<float>(static_cast<double>(file.Duration) / 1000000.0);
    // These types get a fixed duration in seconds instead of the stored one. It must be set before
    // MaximumSize and the time seek steps, and it also ends up in MediaInfo.sec.
    if (file.Type == 60)
        values.duration = 160000.0f;
    else if (file.Type == 50 && file.Subtype == 18)
        values.duration = values.type == kDeviceLG ? 1.08e10f : 1.6e11f;
    values.mode = SizeTrickMode(values.definition, kind);
    values.maxSize = values.MaximumSize(m_Host.GetDevices());
    // outputExists and estimated are passed along here because SetContentLength later weighs them
    // to decide whether this size can be announced.
    values.contentLength =
        GetFileSize(file, path, kind, subtype, format, values.outputExists, transcodingID, values.estimated);
    if ((kind == 10 || kind == 40) && subtype == 18 && values.mode == 4) values.contentLength = 0;
    values.keepAlive = !tsm::str::EqualsNoCase(request.GetHeaders().Get("Connection"), "close") &&
                       !tsm::str::EqualsNoCase(request.GetHeaders().Get("Transfer-Encoding"), "chunked");

    if (transcodingID > 0) {
        CDBHelper::GetDB(true)->GetTranscoding(transcodingID, values.row);
        CDBHelper::ReleaseDB(false);
    }

    tsm::http::HttpHeaders& headers = response.GetHeaders();
    headers.Set("Content-Type", mime);
    const bool timeSeek = request.GetHeaders().Has("TimeSeekRange.dlna.org");
    // False means the request has been answered already, so no further headers are added.
    if (timeSeek && !ApplyTimeSeekRequest(request, response, values)) return tsm::kResultSuccess;
    // The full size is kept apart because contentLength may shrink to the part being sent, while
    // the limits below still need the whole.
    values.streamSize = values.contentLength;
    bool ranged = false;
    if (request.GetHeaders().Has("Range")) {
        // There are three ways out besides success: a refused range ends the answer here, an
        // ignored one goes on as if no range had been asked for, and any other result is handed to
        // the caller as an error.
        const int range = ApplyRange(request, response, values);
        if (range == HeaderValues::kRefused) return tsm::kResultSuccess;
        if (range != tsm::kResultSuccess && range != HeaderValues::kIgnored) return range;
        ranged = range == tsm::kResultSuccess;
    }
    // Here end is one past the last byte. The calculation below treats it as the last byte to
    // send, but runs only for time seeks, which don't pass through this line.
    if (!ranged && !timeSeek) values.end = static_cast<unsigned long long>(values.contentLength);
    startByte = values.firstByte;
    // A time seek into a file of known length sends the bytes from the chosen
    // start to the chosen end, and says so: announcing the whole file's length
    // would leave the renderer waiting for bytes that never come.
    if (timeSeek && !ranged && values.start > 0 && transcodingID < 1 && values.streamSize > 0) {
        // With a streamSize of 1000, a start of 400 and an end of 1000, last is 999 and the length
        // 600. A start beyond last gives 0; without that test the unsigned subtraction would wrap
        // round to a huge number.
        const unsigned long long last = std::min(values.end, static_cast<unsigned long long>(values.streamSize - 1));
        values.contentLength = last >= values.start ? static_cast<long long>(last - values.start + 1) : 0;
    }

    if (values.contentLength < 0)
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::BuildHeader", "Content length is invalid: %lld",
                        values.contentLength);
    else
        SetContentLength(values);
    // An empty text means the header is left out, which is how SetContentLength withholds a
    // length.
    if (!values.lengthText.empty()) headers.Set("Content-Length", values.lengthText);
    if (!values.rangeText.empty()) headers.Set("Content-Range", values.rangeText);
    headers.Set("Connection", values.keepAlive ? "keep-alive" : "close");
    headers.Set("Date", tsm::http::FormatHttpDateNow());
    headers.Set("Last-Modified", WallTimeAsHttpDate(file.DateModified));
    headers.Set("Expires", WallTimeAsHttpDate(tsm::OleDateTime::GetCurrentTime() + tsm::OleDateTimeSpan(30, 0, 0, 0)));
    // A device without a definition is taken to seek by bytes. Images announce byte ranges even if
    // the definition turns them off.
    const bool seekBytes = !values.definition || values.definition->seekbytes;
    headers.Set("Accept-Ranges", seekBytes || kind == 12 || kind == 42 || kind == 13 ? "bytes" : "none");
    headers.Add("EXT", "");
    headers.Set("Cache-Control", "no-cache");
    SetDlnaHeaders(request, response, values);
    return tsm::kResultSuccess;
}

// Settles whether the renderer is told the actual length, the maximum or nothing. It must run
// after the range and time seek steps, as it writes out contentLength as they left it.
void CDBMediaServerDelegate::SetContentLength(HeaderValues& values) {
    // A HEAD request has no transcoding ID to go by, so the kinds 40, 41 and 42 are treated as
    // transcodes on their own account.
    const bool transcode =
        values.transcodingID > 0 || (values.head && (values.kind == 40 || values.kind == 41 || values.kind == 42));
    // The path sent decides: a thumbnail or rendition not made yet is missing even
    // though the library file it comes from is there.
    bool exists = false;
    // Called only for the exists flag; the returned size isn't used. For transcodes exists stays
    // false, and the cases below don't depend on it then.
    if (!transcode) CDBFuncs::GetFileSize(values.path, exists);
    const bool missing = !values.outputExists;
    enum { kLength, kMaximum, kNone } choice = kLength;
    switch (values.mode) {
        // Mode 1 never announces the maximum: without an existing file or output, the header is
        // left out.
        case 1:
            if (transcode)
                choice = values.outputExists && values.transcodingID < 1 ? kLength : kNone;
            else
                choice = exists ? kLength : kNone;
            break;
        // Mode 2 prefers an estimate to the maximum. A running transcode with ID 7 announces
        // maxSize if its size isn't estimated and contentLength if it is, but type 50 gets the
        // maximum either way.
        case 2:
            if (transcode)
                choice = values.file.Type == 50 || (!values.estimated && (missing || values.transcodingID > 0))
                             ? kMaximum
                             : kLength;
            else
                choice = exists || values.outputExists || values.estimated ? kLength : kMaximum;
            break;
        case 3:
            choice = transcode ? kNone : kLength;
            break;
        // An estimate always wins here. Otherwise only a file that exists and isn't transcoded
        // keeps its own length.
        case 4:
        case 5:
        case 7:
            choice = (transcode || !exists) && !values.estimated ? kMaximum : kLength;
            break;
        case 6:
            choice = kNone;
            break;
        default:
            break;
    }
    if (values.kind == 14 || values.kind == 15) choice = kLength;
    // contentLength itself is overwritten, so SetDlnaHeaders, which runs later, sees the maximum
    // too.
    if (choice == kMaximum) values.contentLength = values.maxSize;
    if (choice != kNone) values.lengthText = std::to_string(values.contentLength);
}

void CDBMediaServerDelegate::SetDlnaHeaders(const tsm::http::HttpRequest& request, tsm::http::HttpResponse& response,
                                            HeaderValues& values) {
    const tsm::http::HttpHeaders& asked = request.GetHeaders();
    tsm::http::HttpHeaders& headers = response.GetHeaders();
    const int kind = values.kind;
    CDevices* devices = m_Host.GetDevices();
    // The lookup follows the kind so that the features describe the format being sent: native is
    // false for the transcoded kinds and thumbnails. If no format is found, the header is left out
    // and the response goes on.
    if (asked.Has("getcontentFeatures.dlna.org") && devices) {
        CDevicesFormatChoice choice;
        CDBStream* video = nullptr;
        CDBStream* audio = nullptr;
        const CDevicesFormat* format = nullptr;
        bool native = true;
        if (kind == 41) {
            format = devices->FindTranscodingFormatVideo(values.device, values.file, choice, values.options, false,
                                                         true, false);
            native = false;
        } else if (kind == 40) {
            format = devices->FindTranscodingFormatAudio(values.device, values.file, choice, values.options, false);
            native = false;
        } else if (kind == 42 || kind == 13) {
            format = devices->FindTranscodingFormatImage(values.device, values.file, choice, kind == 13, values.options,
                                                         false);
            native = false;
        } else if (kind == 11 || kind == 60) {
            format = devices->FindNativeFormatVideo(values.device, values.file, video, audio, choice, false,
                                                    values.options, true);
        } else if (kind == 10) {
            format = devices->FindNativeFormatAudio(values.device, values.file, audio, choice, values.options);
        } else if (kind == 12) {
            format = devices->FindNativeFormatImage(values.device, values.file, video, choice);
        } else if (kind != 14 && kind != 15) {
            MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate::BuildHeader", "Item type unknown: %d", kind);
        }
        if (format) {
            const std::string features =
                BuildDLNAFlags(*format, values.device, native, kind, values.options.DeviceSystem);
            if (!features.empty()) headers.Add("ContentFeatures.DLNA.ORG", features);
        }
    }
    // Sony renderers count as having asked for the seek range, even without the header.
    const bool availableSeek = asked.Has("getAvailableSeekRange.dlna.org") || values.type == kDeviceSony;
    MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::BuildHeader", "st: %d, bh: %d, it: %d, bgasr: %d",
                    values.definition && values.definition->seektime ? 1 : 0, values.head ? 1 : 0, kind,
                    availableSeek ? 1 : 0);
    ApplyTimeSeekResponse(response, values, availableSeek);

    const std::string mode = asked.Get("transferMode.dlna.org");
    // An accepted mode goes back in the spelling the renderer used. Anything else falls through to
    // a default by kind, so the response carries a transfer mode either way.
    if (IsTransferMode(mode)) {
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::BuildHeader", "Found transferMode: %s", mode.c_str());
        headers.Add("TransferMode.DLNA.ORG", mode);
    } else {
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::BuildHeader", "TransferMode not found: %d", kind);
        const char* byKind = "Streaming";
        if (kind == 12 || kind == 13 || kind == 42)
            byKind = "Interactive";
        else if (kind == 14 || kind == 15)
            byKind = values.type == kDeviceLG ? "Interactive" : "Background";
        headers.Add("TransferMode.DLNA.ORG", byKind);
    }
    headers.Set("RealTimeInfo.DLNA.ORG", "DLNA.ORG_TLAG=*");

    if (asked.Has("getCaptionInfo.sec")) {
        std::list<std::unique_ptr<CDBExternalFile>> external;
        const std::string host = asked.Get("Host");
        // The URL is built from the Host header only when it is a plain host[:port].
        if (CDB::GetDB(true)->GetExternalFiles(values.file.ID, external) > 0 && IsValidHostHeader(host)) {
            // BuildItemID works on a copy, so the ID held in values stays as it was.
            CDBObjectID subtitle = values.id;
            const std::string url =
                BuildResourceUri("http://" + host + GetFileRoot(), subtitle.BuildItemID(values.file, 14, 0)) + ".srt";
            headers.Set("CaptionInfo.sec", url);
            headers.Set("CaptionInfoEx.sec", url);
        }
    }
    if (asked.Has("getMediaInfo.sec")) {
        // The duration is widened to double before it is multiplied, which keeps the large fixed
        // durations in range. For 90.5 seconds the header reads SEC_Duration=90500;.
        const long long milliseconds = static_cast<long long>(static_cast<double>(values.duration) * 1000.0);
        headers.Set("MediaInfo.sec", "SEC_Duration=" + std::to_string(milliseconds) + ";");
    }
}
