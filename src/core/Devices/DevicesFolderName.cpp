// The transcoding subfolder of a format choice, and the stream look-ups of the
// encoder input.
#include <cstdint>
#include <memory>

#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Devices/DevicesLog.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/StringUtil.h"

namespace {

// The StreamIndex of a source stream: from the file's own record when it holds
// the stream, else from the library (a forced stream id may name any row).
bool SourceStreamIndex(const CDBStreamList& streams, long long streamID, bool serverFlag, int& index) {
    // Ids of zero or below name no stream and skip both look-ups. When the result is false, index
    // keeps the caller's value.
    if (streamID <= 0) return false;
    for (const auto& stream : streams) {
        if (stream->ID == streamID) {
            index = stream->StreamIndex;
            return true;
        }
    }
    std::unique_ptr<CDBStream> stream;
    // Costs a database query, made only when the file's own list lacks the id.
    CDB::GetDB(serverFlag)->GetStream(streamID, stream);
    if (!stream) return false;
    index = stream->StreamIndex;
    return true;
}

// Format and codec ids come from the device file, which the user may edit; the
// name becomes a folder under the transcoding folder and must stay one level
// inside it.
std::string SafeFolderName(const std::string& name) {
    std::string safe;
    safe.reserve(name.size());
    // Characters outside the list are dropped, not replaced: "a/b c" becomes "abc". Path
    // separators therefore cannot survive.
    for (char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '-')
            safe += c;
    }
    // Dots are allowed within a name, but these two whole names would mean the folder itself or
    // its parent.
    if (safe == "." || safe == "..") safe.clear();
    return safe;
}

}  // namespace

// Builds the name from the format id, the chosen codec ids and, for kind 41, the source streams
// and picture options, then passes it through SafeFolderName. Equal choices give equal names, so
// changing a pattern changes the folder a given choice maps to. An empty result means that there
// is no format or no usable name.
std::string CDevices::GetFolderName(const CDBDevice& /*device: the name depends on the choice only*/,
                                    const CDBItemFile& file, int kind, const CDevicesFormat* format,
                                    const CDevicesFormatChoice& choice, bool serverFlag) {
    if (!format) return {};
    std::string name;
    switch (kind) {
        case 13:
            name = tsm::str::Format("%s_%s", format->id.c_str(), choice.Image.CodecID.c_str());
            break;
        case 40:
            name = tsm::str::Format("%s_%s", format->id.c_str(), choice.Audio.CodecID.c_str());
            break;
        case 42:
            // Flags are added only when positive, so a format without them keeps the two-part
            // name.
            name = format->flags > 0
                       ? tsm::str::Format("%s_%s_%d", format->id.c_str(), choice.Image.CodecID.c_str(), format->flags)
                       : tsm::str::Format("%s_%s", format->id.c_str(), choice.Image.CodecID.c_str());
            break;
        case 41: {
            // The -1 values never reach a name, because an index is printed only when its look-up
            // succeeded.
            int videoIndex = -1, audioIndex = -1;
            const bool video = SourceStreamIndex(file.VideoStreams, choice.Video.StreamID, serverFlag, videoIndex);
            const bool audio = SourceStreamIndex(file.AudioStreams, choice.Audio.StreamID, serverFlag, audioIndex);
            const int aspect = choice.Video.AspectRatio;
            const int upscale = choice.Video.Upscale ? 1 : 0;
            const char* id = format->id.c_str();
            // Format "ts" with video "h264" from stream 0, audio "ac3" from stream 1, aspect 0 and
            // upscaling on gives "ts_h264_00_ac3_01_01". The stream index keeps apart transcodes
            // of different tracks of one file. A side that lacks its stream falls through to the
            // branches with "noaudio" or "novideo".
            if (!choice.Video.CodecID.empty() && !choice.Audio.CodecID.empty() && video && audio)
                name = tsm::str::Format("%s_%s_%02d_%s_%02d_%d%d", id, choice.Video.CodecID.c_str(), videoIndex,
                                        choice.Audio.CodecID.c_str(), audioIndex, aspect, upscale);
            else if (!choice.Video.CodecID.empty() && video)
                name = tsm::str::Format("%s_%s_%02d_noaudio_%d%d", id, choice.Video.CodecID.c_str(), videoIndex, aspect,
                                        upscale);
            else if (audio)
                name = tsm::str::Format("%s_novideo_%s_%02d_%d%d", id, choice.Audio.CodecID.c_str(), audioIndex, aspect,
                                        upscale);
            else
                name = tsm::str::Format("%s_novideo_noaudio_%d%d", id, aspect, upscale);
            // The subtitle id is part of the name, so the same streams with another subtitle get
            // another folder: id 12 adds "_s12" for libass and "_e12" for embed. Other subtitle
            // codecs add nothing.
            if (tsm::str::EqualsNoCase(choice.Subtitle.Codec, "libass"))
                name += tsm::str::Format("_s%lld", choice.Subtitle.ID);
            else if (tsm::str::EqualsNoCase(choice.Subtitle.Codec, "embed"))
                name += tsm::str::Format("_e%lld", choice.Subtitle.ID);
            break;
        }
        default:
            DEVICES_LOG(SEVERE, "CDevices::GetFolderName", "Unknown file type: %d", kind);
            break;
    }
    // Cleaning comes before the empty test, so a name that loses all its characters is logged too.
    name = SafeFolderName(name);
    if (name.empty())
        DEVICES_LOG(SEVERE, "CDevices::GetFolderName",
                    "Could not find any suitable transcoding formats from the device definiton!");
    return name;
}

// Takes the stream's index within the file, not its database id. An empty result means either no
// such stream or a stream without a language.
std::string CDevices::GetAudioStreamLanguage(const CDBItemFile& file, int streamIndex) {
    for (const auto& stream : file.AudioStreams)
        if (stream->StreamIndex == streamIndex) return stream->StreamLanguage;
    return {};
}

// First means first in the list's order, which need not be the lowest StreamIndex; -1 when the
// file has no video.
int CDevices::GetFirstVideoStreamIndex(const CDBItemFile& file) {
    return file.VideoStreams.empty() ? -1 : file.VideoStreams.front()->StreamIndex;
}

// An empty language accepts the first audio stream. A language that no stream has gives -1 rather
// than falling back to the first, so the caller must handle that case.
int CDevices::GetAudioStreamIndexByLanguage(const CDBItemFile& file, const std::string& language) {
    for (const auto& stream : file.AudioStreams)
        if (language.empty() || tsm::str::EqualsNoCase(stream->StreamLanguage, language)) return stream->StreamIndex;
    return -1;
}
