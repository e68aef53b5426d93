// The encoder's command line for a rendition: the device file's Command template
// filled with the inputs, the options of the format choice and the output.
#include <cstdio>

#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormat.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Devices/DevicesTranscoder.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "core/Transcoder/TranscoderCommandLineParts.h"
#include "platform/os/Redirector.h"
#include "platform/runtime/StringUtil.h"

using namespace tsm::transcoder;

// The order of the steps matters: the subtitle filter is built first because both the input part
// and the options part take it, and the input part runs before the options because it can change
// the file and the choice they read. An empty result means that nothing may be started; the reason
// has been logged.
CTranscoder::Arguments CTranscoder::BuildCommandLine(CDBItemFile& file, const std::string& outputPath,
                                                     const CDBDevice& device, const CDevicesFormat& format,
                                                     CDevicesFormatChoice& choice, CDevices& devices,
                                                     std::string* subtitleFile) {
    constexpr const char* kMethod = "CTranscoder::BuildCommandLine";
    if (subtitleFile) subtitleFile->clear();
    const CDevicesTranscoder* transcoder = devices.GetTranscoder(std::string());
    if (!transcoder) {
        TRANSCODER_LOG(SEVERE, kMethod, "Transcoder not found: %s", "");
        return {};
    }
    if (!tsm::str::EqualsNoCase(transcoder->ID, "ffmpeg")) {
        TRANSCODER_LOG(SEVERE, kMethod, "Unknown transcoder: %s", transcoder->ID.c_str());
        return {};
    }

    // The subtitle is rendered once: the video filter or the DVD graph names its file.
    std::string tempFile;
    std::string subtitleFilter;
    if (tsm::str::EqualsNoCase(choice.Subtitle.Codec, "libass"))
        subtitleFilter = BuildCommandLineFFmpegSubtitle(file.ID, choice, device, tempFile);
    if (subtitleFile)
        *subtitleFile = tempFile;
    else if (!tempFile.empty())
        std::remove(tempFile.c_str());

    TemplateValues values;
    values.transcodersFolder = TranscodersFolder(m_bServer);
    // This call may turn a DVD title (Subtype 12) into a plain file (Subtype 0).
    // BuildCommandLineFFmpeg picks its stream maps, filter and muxer by Subtype, so it must run
    // after this line.
    values.input = GetFileInputPath(file, format, choice, device, subtitleFilter);
    if (values.input.empty()) {
        // Without an input the encoder would only fail; nothing is started.
        TRANSCODER_LOG(SEVERE, kMethod, "No input for file: %s", file.Path.c_str());
        if (!tempFile.empty()) std::remove(tempFile.c_str());
        // The caller gets no name here, so it has no temporary file left to delete.
        if (subtitleFile) subtitleFile->clear();
        return {};
    }
    values.output = LocalOutput(outputPath);
    values.additional = AdditionalParameters(*transcoder, choice);
    values.parameters = BuildCommandLineFFmpeg(*transcoder, format, choice, file, device, subtitleFilter);
    // The values go in as finished arguments after the template has been split, so blanks or
    // quotes inside a path cannot split it.
    Arguments arguments = ExpandTemplate(transcoder->Command, values);
    TRANSCODER_LOG(INFO, kMethod, "Transcoder command line: %s", CRedirector::RenderCommandLine(arguments).c_str());
    return arguments;
}

// An empty codec adds no options at all for that kind of stream; "-vn" or "-an" appears only when
// a codec is set but no stream is chosen.
CTranscoder::Arguments CTranscoder::BuildCommandLineFFmpeg(const CDevicesTranscoder& transcoder,
                                                           const CDevicesFormat& format,
                                                           const CDevicesFormatChoice& choice, const CDBItemFile& file,
                                                           const CDBDevice&, const std::string& subtitleFilter) {
    Arguments arguments{"-y"};
    bool filterGraph = false;
    Arguments subtitles;
    // Built before the video options because it sets filterGraph, which tells the video builder to
    // leave out its own filter and map. The options are then placed ahead of the video for an
    // overlay graph, and behind the audio otherwise.
    if (!choice.Subtitle.Codec.empty()) subtitles = BuildCommandLineFFmpegSubtitle(choice, filterGraph);
    if (filterGraph) Append(arguments, subtitles);
    if (!choice.Video.Codec.empty())
        Append(arguments, BuildCommandLineFFmpegVideo(transcoder, choice, file, format, filterGraph, subtitleFilter));
    if (!choice.Audio.Codec.empty()) Append(arguments, BuildCommandLineFFmpegAudio(transcoder, choice, file));
    if (!filterGraph) Append(arguments, subtitles);
    // The external file is the second input only where the input part added it:
    // a DVD title's inputs are built anew without it.
    if (tsm::str::EqualsNoCase(choice.Subtitle.Codec, "embed") && file.Subtype != 12 &&
        !GetEmbeddedSubtitleFile(choice).empty())
        Append(arguments, {"-map", "1:0", "-c:s", "copy"});
    // The device file's container name is mapped to the encoder's muxer name. "-dn" leaves out
    // data streams.
    std::string muxer = MapName(transcoder.Format, format.format);
    // A joined DVD title carries sound beside the picture, which the raw mpeg2video muxer cannot
    // hold, so the vob container takes its place.
    if (file.Subtype == 12 && tsm::str::EqualsNoCase(muxer, "mpeg2video")) muxer = "vob";
    Append(arguments, {"-dn", "-f", muxer});
    return arguments;
}
