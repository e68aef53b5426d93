// Smaller probes: the ffmpeg program's report on a file and the streams of a
// capture device for the desktop program, the pixel format of a picture for the
// library.
#include <memory>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/FFmpegLog.h"
#include "core/Analysis/FFmpegProtocols.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

extern "C" {
#include <libavformat/avformat.h>
}

bool CFFmpegHelper::GetFileInformationText(std::string path, std::string& text) {
    constexpr const char* kMethod = "CFFmpegHelper::GetFileInformation";
    constexpr const char* kEndOfRun = ">=<TesmarinMedia>=<";
    const std::string extension = tsm::str::ToUpperAscii(tsm::path::Extension(path));
    std::vector<std::string> arguments{"-nostdin"};
    if (extension == ".ISO")
        arguments.insert(arguments.end(), {"-probesize", "1000000000", "-analyzeduration", "1000000000", "-f", "mpeg"});
    else if (extension == ".VOB")
        arguments.insert(arguments.end(), {"-probesize", "220000000", "-analyzeduration", "220000000"});
    else
        arguments.insert(arguments.end(), {"-probesize", "7000000", "-analyzeduration", "7000000"});
    // Given only an input, the program reports what it found and ends. An online
    // address of the library is that input as it stands (a stream's report is what
    // the dialog shows for it); a local name reaches the file protocol alone.
    if (CFFmpegProtocols::IsURL(path))
        arguments.insert(arguments.end(), {"-protocol_whitelist", CFFmpegProtocols::kNetwork, "-i", path});
    else
        arguments.insert(arguments.end(), {"-protocol_whitelist", "file", "-i", "file:" + path});
    FFMPEG_LOG(INFO, kMethod, "Getting information about file: %s", path.c_str());
    RunFFmpeg(arguments, {100, 60000, {kEndOfRun, "Redirect console error", "Unsupported video codec"}}, kMethod);

    std::lock_guard<std::mutex> guard(m_OutputLock);
    // A run that never started shows its error text in full.
    const size_t end = m_Output.find(kEndOfRun);
    text = end != std::string::npos && end > 0 ? m_Output.substr(0, end) : m_Output;
    return true;
}

bool CFFmpegHelper::GetStreamInformation(std::string device, int kind, CDBItemFile* file, int) {
    constexpr const char* kMethod = "CFFmpegHelper::GetFileInformation";
    FFMPEG_LOG(INFO, kMethod, "Starting to get FFmpeg information for stream: \"%s\" (%d)", device.c_str(), kind);
    const bool video = kind == 11;
    const AVInputFormat* format = FindInputFormat(video ? s_VideoCaptureFormat.c_str() : s_AudioCaptureFormat.c_str());
    // The capture inputs here take the device itself as their URL; the option keeps
    // the name under the key "video" or "audio" as well.
    AVDictionary* options = nullptr;
    DictSet(&options, video ? "video" : "audio", device.c_str(), 0);
    AVFormatContext* context = OpenSource(device, format, options, kMethod);
    if (!context || !ReadStreamInformation(context, kMethod, false)) return false;

    file->Container = context->iformat ? context->iformat->name : "";
    file->Duration = context->duration == AV_NOPTS_VALUE ? 0 : context->duration;
    file->Bitrate = static_cast<int>(context->bit_rate);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!stream) continue;
        auto record = std::make_unique<CDBStream>();
        FillStream(stream, *record);
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            FillAudioStream(stream, *record);
            file->AudioStreams.push_back(std::move(record));
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            FillVideoStream(stream, *record);
            file->VideoStreams.push_back(std::move(record));
        }
    }
    CloseInput(&context);

    if (file->AudioStreams.empty() && file->VideoStreams.empty()) {
        FFMPEG_LOG(SEVERE, kMethod, "Unknown file type - no streams found!");
        CheckReload();
        return false;
    }
    file->Subtype = file->VideoStreams.empty() ? 20 : 19;
    FFMPEG_LOG(INFO, kMethod, "Finished getting FFmpeg information for stream: \"%s\" (%d)", device.c_str(), kind);
    CheckReload();
    return true;
}

bool CFFmpegHelper::GetFilePixelFormat(std::string path, int& pixelFormat) {
    constexpr const char* kMethod = "CFFmpegHelper::GetFilePixelFormat";
    FFMPEG_LOG(FINE, kMethod, "Starting to get FFmpeg color space for: %s", path.c_str());
    AVFormatContext* context = OpenMediaFile(path, ProbeOptions::plain, kMethod);
    if (!context || !ReadStreamInformation(context, kMethod, false)) return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) pixelFormat = stream->codecpar->format;
    }
    CloseInput(&context);
    FFMPEG_LOG(FINE, kMethod, "Finished getting FFmpeg color space for: %s", path.c_str());
    CheckReload();
    return true;
}
