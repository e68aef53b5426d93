// The encoder's inputs for a library file: a media file, an online URL, the VOB
// parts of a DVD title joined in a filter graph, or live capture devices.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/Analysis/DVD.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormat.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/CaptureDevices.h"
#include "core/Transcoder/Transcoder.h"
#include "core/Transcoder/TranscoderCommandLineParts.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

using namespace tsm::transcoder;

namespace {

constexpr const char* kMethod = "CTranscoder::GetFileInputPath";

// Such entries hold a URL in Path and must go through AddOnlineInput, which checks the scheme.
bool IsOnline(const CDBItemFile& file) { return file.Type == 50 || file.Subtype == 18; }

// Only web addresses: other protocols (concat:, file:, playlists of them) would
// let a library entry make the encoder read local files.
bool AddOnlineInput(Arguments& arguments, const std::string& url) {
    if (!tsm::str::StartsWithNoCase(url, "http://") && !tsm::str::StartsWithNoCase(url, "https://")) {
        TRANSCODER_LOG(SEVERE, kMethod, "Online address refused (http and https only): %s", url.c_str());
        return false;
    }
    // The whitelist also covers the protocols opened underneath: https runs over tls, and tls over
    // tcp, so leaving either out would break https addresses.
    Append(arguments, {"-protocol_whitelist", "http,https,tcp,tls,crypto", "-i", url});
    return true;
}

// The result ends with a slash, so a VOB name can be appended directly.
std::string FolderOf(const std::string& path) {
    std::string folder = path;
    tsm::path::RemoveFileSpec(folder);
    tsm::path::AddTrailingSlash(folder);
    return folder;
}

}  // namespace

// ffmpeg applies input options to the next "-i" only, so each one has to be added before its
// address. The media file must be input 0 and an embedded subtitle input 1, because the stream
// maps name them by these numbers.
CTranscoder::Arguments CTranscoder::GetFileInputPath(CDBItemFile& file, const CDevicesFormat& format,
                                                     CDevicesFormatChoice& choice, const CDBDevice&,
                                                     const std::string& subtitleFilter) {
    Arguments arguments;
    if (file.Type == 60) {
        const CCaptureDevices devices = CCaptureDevices::Parse(file.FileName);
        if (!devices.Valid()) return {};
        // "-re" reads at the native rate. With both devices present the video is input 0 and the
        // audio input 1.
        if (!devices.video.empty())
            Append(arguments, {"-re", "-f", CFFmpegHelper::s_VideoCaptureFormat, "-i", devices.video});
        if (!devices.audio.empty())
            Append(arguments, {"-re", "-f", CFFmpegHelper::s_AudioCaptureFormat, "-i", devices.audio});
        return arguments;
    }
    if (file.Subtype == 12) return GetDVDTitleInput(file, choice, subtitleFilter);

    // Copied video gets no new timestamps from an encoder, so missing presentation times are
    // generated while reading.
    if (choice.Video.Copy &&
        (tsm::str::EqualsNoCase(format.format, "mpegts") || tsm::str::EqualsNoCase(format.format, "matroska,webm")))
        Append(arguments, {"-fflags", "+genpts"});
    // The image is read directly as an MPEG program stream. The large limits, about 1 GB and 1000
    // seconds (the duration is in microseconds), let streams that begin late still be found.
    if (tsm::str::EqualsNoCase(tsm::path::Extension(file.Path), ".ISO"))
        Append(arguments, {"-probesize", "1000000000", "-analyzeduration", "1000000000", "-f", "mpeg"});
    // Here the probing is cut to a minimum, so that reading starts with little delay.
    if (file.Subtype == 18) Append(arguments, {"-probesize", "2048", "-analyzeduration", "0"});
    if (IsOnline(file)) {
        if (!AddOnlineInput(arguments, file.Path)) return {};
    } else {
        AddLocalInput(arguments, file.Path);
    }
    AddEmbeddedSubtitleInput(arguments, choice);
    return arguments;
}

// Must directly follow the only media input, so that the subtitle becomes input 1.
// BuildCommandLineFFmpeg adds "-map 1:0" after asking GetEmbeddedSubtitleFile in the same way; the
// two conditions have to stay in step.
void CTranscoder::AddEmbeddedSubtitleInput(Arguments& arguments, const CDevicesFormatChoice& choice) {
    if (!tsm::str::EqualsNoCase(choice.Subtitle.Codec, "embed")) return;
    const std::string subtitleFile = GetEmbeddedSubtitleFile(choice);
    if (!subtitleFile.empty()) AddLocalInput(arguments, subtitleFile);
}

// Finds the title set, then adds its VOB parts as inputs and joins them in one graph whose outputs
// [vs] and [a] are mapped by the video and audio builders. With fewer than two usable parts no
// graph is made and the title continues as a plain file.
CTranscoder::Arguments CTranscoder::GetDVDTitleInput(CDBItemFile& file, CDevicesFormatChoice& choice,
                                                     const std::string& subtitleFilter) {
    const std::string folder = FolderOf(file.Path);
    std::string aspect = "4/3";
    int titleSet = 0;
    // The disc's main index names no title set, so the main title is looked up; the aspect is read
    // only on this path. A VTS file carries the number in its name, VTS_03_0.IFO giving 3, and
    // keeps 4/3.
    if (tsm::str::EqualsNoCase(file.FileName, "VIDEO_TS.IFO")) {
        CDVD::CDVD dvd;
        CDVD::MainTitle longest;
        if (dvd.SetPath(folder) && dvd.ReadVideoManager()) {
            dvd.ReadTitleSets();
            if (dvd.GetMainTitle(longest)) {
                titleSet = longest.Movie->GetTitleSetNumber();
                if (!longest.Movie->Video.Aspect.empty()) {
                    aspect = longest.Movie->Video.Aspect;
                    // A colon separates options inside a filter graph, so 16:9 has to be written
                    // 16/9.
                    tsm::str::Replace(aspect, ":", "/");
                }
            }
        }
        if (titleSet == 0) {
            TRANSCODER_LOG(SEVERE, kMethod, "Unable to parse correctly (movie not found): %s", file.Path.c_str());
            return {};
        }
    } else if (std::sscanf(file.FileName.c_str(), "VTS_%02d", &titleSet) != 1 || titleSet < 1) {
        TRANSCODER_LOG(SEVERE, kMethod, "Unable to parse correctly: %s", file.Path.c_str());
        return {};
    }

    CDB* db = CDB::GetDB(m_bServer);
    std::string language;
    std::unique_ptr<CDBStream> chosenAudio;
    if (choice.Audio.StreamID > 0) db->GetStream(choice.Audio.StreamID, chosenAudio);
    if (chosenAudio) {
        choice.Audio.StreamIndex = chosenAudio->StreamIndex;
        // The language is kept because the matching audio stream may have another index in another
        // part.
        language = CDevices::GetAudioStreamLanguage(file, chosenAudio->StreamIndex);
    }

    Arguments inputs;
    std::string parts;
    std::string labels;
    int count = 0;
    int foundPart = 0;
    // Thousandths become whole frames, 25000 giving 25; a value below 1000 gives 0 and so no fps
    // filter.
    const int rate = choice.Video.Framerate / 1000;
    // Part 0 of a title set holds its menu, so the film starts at 1. The first number without a
    // file ends the title.
    for (int n = 1; n <= 98; ++n) {
        const std::string path = folder + tsm::str::Format("VTS_%02d_%d.VOB", titleSet, n);
        if (!tsm::path::IsRegularFile(path)) break;
        std::unique_ptr<CDBItemFile> part;
        db->GetItemFile(path, part);
        if (!part) {
            // Leaving the part out keeps the inputs and the graph's labels in step.
            TRANSCODER_LOG(SEVERE, kMethod, "File %s not found in DB!", path.c_str());
            continue;
        }
        const int videoIndex = CDevices::GetFirstVideoStreamIndex(*part);
        const int audioIndex = CDevices::GetAudioStreamIndexByLanguage(*part, language);
        AddLocalInput(inputs, path);
        foundPart = n;
        // k numbers the inputs, not the files: if part 2 is left out, part 3 becomes input 1, as
        // the graph expects.
        const int k = count++;
        // A choice without a frame rate keeps the parts' own.
        const std::string fps = rate > 0 ? tsm::str::Format("fps=fps=%d, ", rate) : std::string();
        // For the first part with video stream 1, audio stream 2, 25 frames and 16/9 this gives
        // "[0:1] fps=fps=25, setdar=16/9 [v0]; [0:2] anull [a0]; ".
        parts += tsm::str::Format("[%d:%d] %ssetdar=%s [v%d]; [%d:%d] anull [a%d]; ", k, videoIndex, fps.c_str(),
                                  aspect.c_str(), k, k, audioIndex, k);
        // The concat filter takes its inputs segment by segment, picture before sound: [v0] [a0]
        // [v1] [a1].
        labels += tsm::str::Format("[v%d] [a%d] ", k, k);
    }
    if (count < 2) {
        // One part is a plain file for the rest of the command line.
        file.Subtype = 0;
        Arguments single;
        // If no part was found, foundPart is 0 and the path of part 1 is used.
        AddLocalInput(single, folder + tsm::str::Format("VTS_%02d_%d.VOB", titleSet, std::max(foundPart, 1)));
        AddEmbeddedSubtitleInput(single, choice);
        return single;
    }
    // Deinterlacing and the subtitle follow the join, so subtitle times count from the start of
    // the whole title and not of each part.
    labels += tsm::str::Format("concat=n=%d:v=1:a=1 [v] [a]; [v] yadif, format=yuv420p%s [vs] ", count,
                               subtitleFilter.c_str());
    // The whole graph is a single argument, with its blanks and semicolons inside.
    Append(inputs, {"-filter_complex", " " + parts + labels});
    return inputs;
}
