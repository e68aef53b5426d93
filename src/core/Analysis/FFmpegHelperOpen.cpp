// The open procedure the analyses share: probe limits chosen by extension, local
// files through the file protocol alone, and the report of a failed open.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/FFmpegLog.h"
#include "core/Analysis/FFmpegProtocols.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

// Picks probe limits and perhaps a forced format from the extension, then the allowed protocols
// from the kind of path, and leaves the open itself to OpenSource. A returned context is the
// caller's to close; null means that the error is already logged and CheckReload has run.
AVFormatContext* CFFmpegHelper::OpenMediaFile(const std::string& path, ProbeOptions options, const char* method) {
    const std::string extension = tsm::str::ToUpperAscii(tsm::path::Extension(path));
    AVDictionary* dictionary = nullptr;
    const AVInputFormat* format = nullptr;
    // A plain open sets no limits and forces no format, so FFmpeg's defaults and its own detection
    // apply.
    if (options != ProbeOptions::plain) {
        const char* limit = "7000000";
        if (extension == ".ISO") {
            limit = "1000000000";
            // Should the lookup find nothing, the format stays null and FFmpeg detects it.
            format = FindInputFormat("mpeg");
        } else if (extension == ".VOB") {
            limit = "220000000";
        } else if (extension == ".OMA" || extension == ".AA3") {
            // These two keep FFmpeg's default limits, and the format is forced for subtitle work
            // alone.
            limit = nullptr;
            if (options == ProbeOptions::subtitles) format = FindInputFormat("mp3");
        }
        // One number serves two units: probesize counts bytes and analyzeduration microseconds, so
        // 7000000 means about 7 MB and 7 seconds.
        if (limit) {
            DictSet(&dictionary, "probesize", limit, 0);
            DictSet(&dictionary, "analyzeduration", limit, 0);
        }
    }

    // A local name never selects a protocol, and never names a FIFO or a device,
    // whose open would block every analysis of the process behind the call lock.
    std::string url = path;
    const char* protocols = CFFmpegProtocols::kUser;
    int refused = 0;
    // In this mode a local path is refused before FFmpeg sees it, and reads get a timeout so that
    // a silent server cannot hold the call forever.
    if (m_NetworkOnly) {
        if (path.empty() || !CFFmpegProtocols::IsURL(path)) refused = AVERROR_PROTOCOL_NOT_FOUND;
        protocols = CFFmpegProtocols::kNetwork;
        DictSet(&dictionary, "rw_timeout", kNetworkReadTimeoutUs, 0);
    } else if (path.empty() || !CFFmpegProtocols::IsURL(path)) {
        struct stat info;
        // Directories are refused here too, as they are not regular files. A failed stat is let
        // through, so a missing file gets its error from the open.
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) refused = AVERROR(EINVAL);
        url = "file:" + path;
        protocols = "file";
    }
    // Negative results alone count as errors; min turns the rest into 0. If the whitelist cannot
    // be set, the file is not opened, since the open would then run without that limit.
    if (!refused) refused = std::min(DictSet(&dictionary, "protocol_whitelist", protocols, 0), 0);
    if (refused) {
        DictFree(&dictionary);
        ReportOpenError(refused, method);
        CheckReload();
        return nullptr;
    }

    // OpenSource frees the dictionary on each of its paths, so nothing is left to release here.
    return OpenSource(url, format, dictionary, method);
}

AVFormatContext* CFFmpegHelper::OpenSource(const std::string& url, const AVInputFormat* format, AVDictionary*& options,
                                           const char* method) {
    // An open that a stop flag watches gets a context of its own to carry the
    // interrupt callback; a failed open frees it.
    AVFormatContext* context = AllocContextForStop();
    int result = 0;
    try {
        result = OpenInput(&context, url.c_str(), format, &options);
    } catch (...) {
        // An exception ends as a null result like a failed open, but without a log entry of its
        // own.
        DictFree(&options);
        CheckReload();
        return nullptr;
    }
    // What the open did not take stays in the dictionary.
    DictFree(&options);
    if (result < 0) {
        ReportOpenError(result, method);
        CheckReload();
        return nullptr;
    }
    return context;
}

// On failure the context is closed here, so callers just return. On success it stays open, and the
// caller runs CheckReload after closing it.
bool CFFmpegHelper::ReadStreamInformation(AVFormatContext*& context, const char* method, bool withCode) {
    int result = 0;
    try {
        result = FindStreamInfo(context, nullptr);
    } catch (...) {
        CloseInput(&context);
        CheckReload();
        return false;
    }
    // Zero and positive results both count as success.
    if (result >= 0) return true;
    CloseInput(&context);
    if (withCode)
        FFMPEG_LOG(SEVERE, method, "FFmpeg: Could not find stream information: %d", result);
    else
        FFMPEG_LOG(SEVERE, method, "FFmpeg: Could not find stream information");
    CheckReload();
    return false;
}

// Known codes are logged by name, the rest as UNKNOWN with their number. Errors from errno are
// negated by AVERROR, so their cases are negative values.
void CFFmpegHelper::ReportOpenError(int result, const char* method) {
    switch (result) {
        case AVERROR_STREAM_NOT_FOUND:
            FFMPEG_LOG(SEVERE, method, "FFmpeg: AVERROR_STREAM_NOT_FOUND (%d)", result);
            break;
        case AVERROR_PROTOCOL_NOT_FOUND:
            FFMPEG_LOG(SEVERE, method, "FFmpeg: AVERROR_PROTOCOL_NOT_FOUND (%d)", result);
            break;
        case AVERROR_PATCHWELCOME:
            FFMPEG_LOG(SEVERE, method, "FFmpeg: AVERROR_PATCHWELCOME (%d)", result);
            break;
        case AVERROR_INVALIDDATA:
            FFMPEG_LOG(SEVERE, method, "FFmpeg: AVERROR_INVALIDDATA (%d)", result);
            break;
        case AVERROR(ENOMEM):
            FFMPEG_LOG(SEVERE, method, "FFmpeg: ENOMEM (%d)", result);
            break;
        case AVERROR(EIO):
            FFMPEG_LOG(SEVERE, method, "FFmpeg: EIO (%d)", result);
            break;
        case AVERROR(ENOENT):
            FFMPEG_LOG(SEVERE, method, "FFmpeg: ENOENT (%d)", result);
            break;
        // The EINVAL that OpenMediaFile sets for a path that is not a regular file ends here, on
        // Linux as "UNKNOWN (-22)".
        default:
            FFMPEG_LOG(SEVERE, method, "FFmpeg: UNKNOWN (%d)", result);
            break;
    }
}
