// The video and audio options of a transcode.
#include <memory>

#include "core/Database/Main/DB.h"
#include "core/Devices/DevicesFormat.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Devices/DevicesTranscoder.h"
#include "core/Transcoder/Transcoder.h"
#include "core/Transcoder/TranscoderCommandLineParts.h"
#include "platform/runtime/StringUtil.h"

using namespace tsm::transcoder;

namespace {

// The scale, pad and aspect pieces of the video filter.
std::string VideoFilterChain(const CDevicesFormatChoiceVideo& video, const CDBStream& source,
                             const std::string& subtitleFilter) {
    // Each piece starts with a comma because the caller puts the chain behind "yadif,
    // format=yuv420p". The pieces run in the order added, and the subtitle comes last so that it
    // is drawn on the scaled and padded picture.
    std::string chain;
    int aspect = video.AspectRatio;
    if (video.Upscale) {
        chain += Fit(1920, 1080);
        // Upscaling fills a 16:9 frame, so aspect code 1 (16/9) is taken when none was chosen.
        if (aspect == 0) aspect = 1;
    }
    if (video.Width > 0 && video.Height > 0) chain += Fit(video.Width, video.Height);
    if (aspect != 0) {
        // Width and height are tested separately, so 1920x720 also counts as a standard size and
        // gets no further fit.
        const bool standardSize =
            (source.Width == 1920 || source.Width == 1280) && (source.Height == 1080 || source.Height == 720);
        // A 720x576 source is fitted into 1280x720, a 1440x1080 one into 1920x1080. This fit
        // follows the one for the chosen width and height, so it sets the final frame size.
        if (!standardSize) chain += source.Width > 1280 || source.Height > 720 ? Fit(1920, 1080) : Fit(1280, 720);
        chain += ", setdar=" + AspectText(aspect);
    }
    return chain + subtitleFilter;
}

}  // namespace

// Returns null for a missing row, which has then been logged, so callers only need to test the
// pointer.
std::unique_ptr<CDBStream> CTranscoder::ReadStream(long long streamID, const char* method) {
    std::unique_ptr<CDBStream> stream;
    CDB::GetDB(m_bServer)->GetStream(streamID, stream);
    if (!stream) TRANSCODER_LOG(SEVERE, method, "Stream %lld not found!", streamID);
    return stream;
}

// The map depends on where the picture comes from: the [vs] output of the DVD graph, no map at all
// for capture devices (Type 60), where the encoder selects the streams itself, or the stream's
// index in the first input. GetFileInputPath must have run before, as it settles the Subtype.
CTranscoder::Arguments CTranscoder::BuildCommandLineFFmpegVideo(const CDevicesTranscoder& transcoder,
                                                                const CDevicesFormatChoice& choice,
                                                                const CDBItemFile& file, const CDevicesFormat& format,
                                                                bool filterGraph, const std::string& subtitleFilter) {
    const CDevicesFormatChoiceVideo& video = choice.Video;
    if (video.StreamID < 1) return {"-vn"};
    const std::unique_ptr<CDBStream> stream = ReadStream(video.StreamID, "CTranscoder::BuildCommandLineFFmpegVideo");
    // A missing row yields no video options, not "-vn"; the other parts of the command line are
    // still built.
    if (!stream) return {};
    Arguments arguments;
    if (video.Copy) {
        // A copied stream is never decoded, so filters, frame rate, level and profile belong to
        // the other branch only.
        Append(arguments, {"-c:v", "copy"});
        if (video.Bitrate > 0) Append(arguments, {"-muxrate", std::to_string(video.Bitrate)});
    } else {
        const bool h264 = tsm::str::EqualsNoCase(video.Codec, "h264");
        Append(arguments, {"-c:v", MapName(transcoder.Codec, video.Codec)});
        // "-bt" is the allowed deviation from the bitrate, set to a tenth of it: 8000000 goes with
        // 800000.
        if (video.Bitrate > 0)
            Append(arguments, {"-b:v", std::to_string(video.Bitrate), "-bt", std::to_string(video.Bitrate / 10)});
        AppendVideoPace(arguments, video);
        // For h264, AppendVideoPace has already written the profile by name.
        if (video.Profile > 0 && !h264) Append(arguments, {"-profile:v", std::to_string(video.Profile)});
        // A DVD title and a picture subtitle are filtered in a complex graph, and ffmpeg does not
        // accept a simple "-filter:v" on the output of such a graph.
        if (file.Subtype != 12 && !filterGraph)
            Append(arguments,
                   {"-filter:v", "yadif, format=yuv420p" + VideoFilterChain(video, *stream, subtitleFilter)});
    }
    // An overlay graph maps its own output: the source video mapped beside it
    // would be a second, subtitle-less video stream.
    if (file.Subtype == 12)
        Append(arguments, {"-map", "[vs]"});
    else if (file.Type != 60 && !filterGraph)
        Append(arguments, {"-map", "0:" + std::to_string(stream->StreamIndex)});
    // The bitstream filter names the video: a bare -bsf would be offered the audio too.
    if (tsm::str::EqualsNoCase(stream->Codec, "h264") &&
        (tsm::str::EqualsNoCase(format.format, "mpegts") ||
         tsm::str::EqualsNoCase(format.format, "mov,mp4,m4a,3gp,3g2,mj2")))
        Append(arguments, {"-bsf:v", "h264_mp4toannexb"});
    // The tag is written for copied and encoded video alike.
    if (!video.Tag.empty()) Append(arguments, {"-tag:v", video.Tag});
    return arguments;
}

// Follows the same mapping rules as the video: [a] is the joined sound from GetDVDTitleInput,
// capture devices get no map, and other files are mapped by stream index.
CTranscoder::Arguments CTranscoder::BuildCommandLineFFmpegAudio(const CDevicesTranscoder& transcoder,
                                                                const CDevicesFormatChoice& choice,
                                                                const CDBItemFile& file) {
    const CDevicesFormatChoiceAudio& audio = choice.Audio;
    // No chosen stream means a rendition without sound, so audio is switched off explicitly
    // instead of letting the encoder pick a stream.
    if (audio.StreamID < 1) return {"-an"};
    const std::unique_ptr<CDBStream> stream = ReadStream(audio.StreamID, "CTranscoder::BuildCommandLineFFmpegAudio");
    if (!stream) return {};
    Arguments arguments;
    if (audio.Copy) {
        Append(arguments, {"-c:a", "copy"});
    } else {
        AppendAudioEncode(arguments, transcoder, audio);
    }
    if (file.Subtype == 12)
        Append(arguments, {"-map", "[a]"});
    else if (file.Type != 60)
        Append(arguments, {"-map", "0:" + std::to_string(stream->StreamIndex)});
    return arguments;
}
