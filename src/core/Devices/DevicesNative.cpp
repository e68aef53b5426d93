// Whether a renderer takes a file as it is: a format of its definition whose
// container, codecs and limits describe the file, within the renderer's own
// limits, with an audio stream in a language the renderer should hear.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/Devices/Devices.h"
#include "core/Devices/DevicesChoiceRules.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

using tsm::devices::Kilobits;
using tsm::devices::kProfileConstraintBits;

namespace {

// Bit of StreamDisposition. A stream that carries it is taken as it is only under a definition
// whose `forced` is set.
constexpr int kForcedDisposition = 0x40;

// Calls `visit` for each non-empty entry of a comma-separated list until it answers true.
template <class Visit>
bool ForEachListEntry(const std::string& list, Visit visit) {
    size_t start = 0;
    // The `<=` allows a last round at the end of the text, where the entry is empty and skipped.
    // In "en,,de" the entries start at 0, 3 and 4; the one at 3 has no length, so only "en" and
    // "de" are visited.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (end > start && visit(std::string_view(list).substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

// A limit of zero or less means no limit, and an unknown value of zero or less passes too: 1920
// exceeds 1280 but not 0.
bool ExceedsLimit(int value, int limit) { return limit > 0 && value > limit; }

}  // namespace

// An empty list accepts the value and leaves `output` as it was; otherwise `output` is the value
// on a match and 0 on a refusal. A single entry is an upper bound unless `exact` is set, while
// several entries are the only values allowed: {48000} takes 44100, but {32000, 48000} refuses it.
bool CDevices::MatchListValue(const std::vector<int>& list, int value, int& output, bool exact) {
    if (list.empty()) return true;
    output = 0;
    if (list.size() > 1 || exact) {
        for (int entry : list) {
            // A negative entry matches nothing here, not even an equal negative value.
            if (entry >= 0 && entry == value) {
                output = value;
                return true;
            }
        }
        return false;
    }
    // A negative single entry counts as 0, so it still lets unknown values of zero or less
    // through.
    if (value > std::max(list.front(), 0)) return false;
    output = value;
    return true;
}

// The rules of MatchListValue for unsigned tags, without its handling of negative entries.
// MatchesTags asks with `exact`, so there a single tag must be equal rather than act as an upper
// bound.
bool CDevices::MatchListTag(const std::vector<uint32_t>& list, uint32_t tag, uint32_t& output, bool exact) {
    if (list.empty()) return true;
    output = 0;
    if (list.size() > 1 || exact) {
        for (uint32_t entry : list) {
            if (entry == tag) {
                output = tag;
                return true;
            }
        }
        return false;
    }
    if (tag > list.front()) return false;
    output = tag;
    return true;
}

// Streams without a language are passed over, so a file whose streams name none answers false, as
// does an empty language list.
bool CDevices::HasStreamInLanguages(const CDBStreamList& streams, const std::string& languages) {
    return ForEachListEntry(languages, [&](std::string_view language) {
        for (const auto& stream : streams)
            if (!stream->StreamLanguage.empty() && tsm::str::EqualsNoCase(stream->StreamLanguage, language))
                return true;
        return false;
    });
}

// Reads the lowest byte first, so 0x31637661 becomes "avc1". A byte other than a letter, digit,
// dot or space is written as its number in brackets, 0 as "[0]", which keeps tags with unprintable
// bytes distinct.
std::string CDevices::FourCCToText(uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(tag >> (8 * i));
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == ' ')
            text += static_cast<char>(c);
        else
            text += tsm::str::Format("[%d]", c);
    }
    return text;
}

// Answers whether subtitles must be drawn into the picture, and records the decision in `forced`
// for whoever uses it after the search. External subtitles are asked for first, embedded ones
// second.
bool CDevices::DecideBurnIn(const CDBDevice& device, const CDBItemFile& file, CDBForcedFile& forced,
                            bool serverFlag) const {
    // An index set earlier stands as it is, so a second call with the same `forced` looks nothing
    // up and overwrites nothing.
    if (forced.SubtitleIndex > 0) return true;
    const long long external = GetBurnSubtitlesID(device, file, serverFlag);
    if (external > 0) {
        forced.IsRemuxing = true;
        forced.SubtitleCodecID = "libass";
        forced.SubtitleIndex = external;
        return true;
    }
    // Only an answer of exactly 0 leads on to the embedded subtitles; a negative one ends with no
    // burn-in at all.
    if (external == 0) {
        const long long embedded = GetBurnEmbeddedSubtitleID(device, file);
        if (embedded > 0) {
            forced.IsRemuxing = true;
            forced.SubtitleCodecID = "burn";
            forced.SubtitleIndex = embedded;
            return true;
        }
    }
    return false;
}

namespace {

// `notFound` lets the caller go on to its next video codec, while `endSearch` stops its search
// through all remaining formats.
enum class AudioResult { found, notFound, endSearch };

// The language rule of native audio: with preferred languages of which the file
// has one, a stream with a language must be in one of them (only the first is
// tried when the renderer cannot choose among streams).
bool PassesLanguage(const CDBDevice& device, const CDevice& definition, const CDBStream& stream, bool languageInFile) {
    // A stream without a language passes, since nothing shows it to be the wrong one.
    if (!languageInFile || stream.StreamLanguage.empty()) return true;
    bool passed = false;
    ForEachListEntry(device.TranscodingLanguage, [&](std::string_view language) {
        if (tsm::str::EqualsNoCase(language, stream.StreamLanguage)) {
            passed = true;
            return true;
        }
        // Answering true stops the walk, so without `multiplestreams` only the first entry counts.
        // For "de,en", an "en" stream then fails, while a renderer that can choose among streams
        // takes it.
        return !definition.multiplestreams;
    });
    return passed;
}

// The audio part of a matched video codec: an audio codec of the format that
// covers an audio stream the renderer should hear.
AudioResult MatchVideoFormatAudio(const CDBDevice& device, const CDevice& definition, const CDBItemFile& file,
                                  const CDevicesFormat& format, CDBStream*& audioStream, CDevicesFormatChoice& choice) {
    // Worked out once for the whole file: if no stream is in a preferred language, the preference
    // is dropped rather than refusing every stream.
    const bool languageInFile = !device.TranscodingLanguage.empty() &&
                                CDevices::HasStreamInLanguages(file.AudioStreams, device.TranscodingLanguage);
    for (const auto& codec : format.AudioCodecs) {
        bool first = true;
        for (const auto& stream : file.AudioStreams) {
            // A second stream is reached only when the first was skipped for its language. A
            // renderer that cannot switch streams would play that first one, so no other codec or
            // format can help and the whole search ends.
            if (!first && !definition.multiplestreams) return AudioResult::endSearch;
            first = false;
            if (!PassesLanguage(device, definition, *stream, languageInFile)) continue;
            // Remembers the first stream in an acceptable language even if no codec takes it. The
            // transcoding search can then start from it, and AudioFallback is not run.
            if (!audioStream) audioStream = stream.get();
            const bool matches =
                tsm::str::EqualsNoCase(stream->Codec, codec->codec) &&
                (stream->Bitrate <= 0 ||
                 CDevices::MatchListValue(codec->Bitrate, stream->Bitrate, choice.Audio.Bitrate, false)) &&
                (stream->Samplerate <= 0 ||
                 CDevices::MatchListValue(codec->Samplerate, stream->Samplerate, choice.Audio.Samplerate, false)) &&
                (stream->Channels <= 0 ||
                 CDevices::MatchListValue(codec->Channels, stream->Channels, choice.Audio.Channels, false));
            // The first stream that passes the language rule decides for this codec: on a mismatch
            // the next codec is tried, not the next stream.
            if (!matches) break;
            audioStream = stream.get();
            choice.Audio.Codec = codec->codec;
            choice.Audio.CodecID = codec->id;
            return AudioResult::found;
        }
    }
    return AudioResult::notFound;
}

// With no native format, the first audio stream that some video format's audio
// codec takes by its values, so the transcoding search has one to start from.
void AudioFallback(const CDevice& definition, const CDBItemFile& file, CDBStream*& audioStream,
                   CDevicesFormatChoice& choice) {
    for (const auto& format : definition.VideoFormats) {
        // A format that lists no video codecs cannot hold the picture, so its audio codecs are
        // left out.
        if (format->VideoCodecs.empty()) continue;
        for (const auto& codec : format->AudioCodecs) {
            bool first = true;
            for (const auto& stream : file.AudioStreams) {
                if (!first && !definition.multiplestreams) break;
                first = false;
                if (!audioStream) audioStream = stream.get();
                // Codec names are not compared, since the audio is to be converted anyway; only
                // the bitrate, sample rate and channel count have to fit.
                if (CDevices::MatchListValue(codec->Bitrate, stream->Bitrate, choice.Audio.Bitrate, false) &&
                    CDevices::MatchListValue(codec->Samplerate, stream->Samplerate, choice.Audio.Samplerate, false) &&
                    CDevices::MatchListValue(codec->Channels, stream->Channels, choice.Audio.Channels, false)) {
                    audioStream = stream.get();
                    choice.Audio.Codec = codec->codec;
                    choice.Audio.CodecID = codec->id;
                    return;
                }
            }
        }
    }
}

// Equal numbers match at once. Otherwise the tags are compared as text without regard to case, so
// a definition's "XVID" also covers a file tagged "xvid". Zero entries are left out of the text
// comparison.
bool MatchesTags(const CDevicesCodecVideo& codec, const CDBStream& stream) {
    const uint32_t tag = static_cast<uint32_t>(stream.FourCCTag);
    uint32_t matched = 0;
    if (CDevices::MatchListTag(codec.tags, tag, matched, true)) return true;
    const std::string text = CDevices::FourCCToText(tag);
    for (uint32_t entry : codec.tags)
        if (entry != 0 && tsm::str::EqualsNoCase(CDevices::FourCCToText(entry), text)) return true;
    return false;
}

}  // namespace

// Walks the formats in definition order and returns the first whose container, video codec and
// audio fit. The streams, `choice` and `forced` are filled along the way, so they may hold values
// of a rejected codec when the answer is nullptr; only a returned format makes `choice` a complete
// description.
CDevicesFormat* CDevices::FindNativeFormatVideo(const CDBDevice& device, CDBItemFile& file, CDBStream*& videoStream,
                                                CDBStream*& audioStream, CDevicesFormatChoice& choice, bool videoOnly,
                                                CDBForcedFile& forced, bool serverFlag) const {
    const CDevice* definition = device.GetDefinition();
    if (!definition) return nullptr;
    // Decided before the walk because the result is also left in `forced`, whether or not any
    // format fits.
    const bool burn = DecideBurnIn(device, file, forced, serverFlag);
    const bool iso = tsm::str::EqualsNoCase(tsm::path::Extension(file.Path), ".iso");
    CDBStream* video = file.VideoStreams.empty() ? nullptr : file.VideoStreams.front().get();
    const long long maximumBitrate = Kilobits(device.MaximumBitrate);

    bool endSearch = false;
    for (const auto& format : definition->VideoFormats) {
        // Without a video stream no format is looked at, but the audio fallback after the loop
        // still runs.
        if (!video || endSearch) break;
        for (const auto& codec : format->VideoCodecs) {
            // Set ahead of the tests, so the caller has the video stream to transcode from even
            // when every codec is refused.
            if (!videoStream) videoStream = video;
            // A disc image is not taken as it is, whatever container and codec were read from it.
            if (iso || !tsm::str::EqualsNoCase(format->format, file.Container) ||
                !tsm::str::EqualsNoCase(video->Codec, codec->codec))
                continue;
            if ((file.Advanced & 1) && tsm::str::EqualsNoCase(format->exclude, "qt")) continue;
            if (ExceedsLimit(video->Width, codec->width) || ExceedsLimit(video->Height, codec->height) ||
                ExceedsLimit(video->BitsPerPixel, codec->MaxBitsPerPixel))
                continue;
            // When the stream has no bitrate of its own, that of the file stands in, so the limits
            // still have something to be compared with.
            const int bitrate = video->Bitrate > 0 ? video->Bitrate : file.Bitrate;
            if (!MatchListValue(codec->Bitrate, bitrate, choice.Video.Bitrate, false)) continue;
            if (maximumBitrate > 0 && choice.Video.Bitrate > maximumBitrate) continue;
            if (video->Framerate > 0 &&
                !MatchListValue(codec->Framerate, video->Framerate, choice.Video.Framerate, false))
                continue;
            if (ExceedsLimit(video->Level, codec->level)) continue;
            // An unknown profile (negative) keeps its value: only real profile numbers carry the bits.
            if (video->Profile > 0) video->Profile &= ~kProfileConstraintBits;
            // The mask above changes the file's own stream, so later codecs and the caller see the
            // profile without the constraint bits. Masking it again changes nothing.
            if (ExceedsLimit(video->Profile, codec->profile)) continue;
            // The lower bound is tested only for a known level; an unknown one passes, as it does
            // for the upper bound.
            if (codec->minlevel > 0 && video->Level > 0 && video->Level < codec->minlevel) continue;
            // Tags count only when both the definition and the file have them. The choice receives
            // the codec's default tag, not the one found in the file.
            if (!codec->tags.empty() && video->FourCCTag != 0) {
                if (!MatchesTags(*codec, *video)) continue;
                choice.Video.Tag = codec->TagDefault;
            }
            // Drawing subtitles means encoding the picture anew, so no codec can match from here
            // on. The audio match is then never reached, which leaves the audio stream to
            // AudioFallback.
            if (burn) continue;
            if ((video->StreamDisposition & kForcedDisposition) && !definition->forced) continue;
            // Zero on either side means that no system is laid down, so only two different
            // non-zero systems exclude each other.
            if (forced.DeviceSystem != 0 && codec->system != 0 && codec->system != forced.DeviceSystem) continue;
            if (ExceedsLimit(video->Width, device.MaximumWidth) || ExceedsLimit(video->Height, device.MaximumHeight))
                continue;
            // A container already settled in `forced` calls for conversion, so the file cannot go
            // out as it is.
            if (!forced.ContainerID.empty()) continue;

            videoStream = video;
            choice.Video.Codec = codec->codec;
            choice.Video.CodecID = codec->id;
            // Width and height keep their earlier values when the codec sets no limit; the fields
            // below are copied even when they are 0.
            if (codec->width > 0) choice.Video.Width = codec->width;
            if (codec->height > 0) choice.Video.Height = codec->height;
            choice.Video.BitsPerPixel = codec->MaxBitsPerPixel;
            choice.Video.Level = codec->level;
            choice.Video.Profile = codec->profile;
            // Without audio to match, or when only the picture is asked about, the video codec
            // alone settles the format.
            if (videoOnly || file.AudioStreams.empty()) return format.get();
            const AudioResult audio = MatchVideoFormatAudio(device, *definition, file, *format, audioStream, choice);
            if (audio == AudioResult::found) return format.get();
            // The `break` leaves only the codec loop; the flag stops the format loop at its next
            // round.
            if (audio == AudioResult::endSearch) {
                endSearch = true;
                break;
            }
        }
    }
    if (!audioStream) AudioFallback(*definition, file, audioStream, choice);
    return nullptr;
}

// Returns the first audio format whose container, codec and values fit the file. Unlike the audio
// part of a video, unknown values are compared too: a bitrate of 0 passes the single limit {320}
// but is refused by the list {128, 320}.
CDevicesFormat* CDevices::FindNativeFormatAudio(const CDBDevice& device, const CDBItemFile& file,
                                                CDBStream*& audioStream, CDevicesFormatChoice& choice,
                                                const CDBForcedFile& forced) const {
    const CDevice* definition = device.GetDefinition();
    if (!definition || file.AudioStreams.empty()) return nullptr;
    // Only the first stream is compared: a renderer plays the stream a file starts with.
    CDBStream* stream = file.AudioStreams.front().get();
    for (const auto& format : definition->AudioFormats) {
        for (const auto& codec : format->AudioCodecs) {
            if (!audioStream) audioStream = stream;
            if (!tsm::str::EqualsNoCase(format->format, file.Container) ||
                !tsm::str::EqualsNoCase(stream->Codec, codec->codec) ||
                !MatchListValue(codec->Bitrate, stream->Bitrate, choice.Audio.Bitrate, false) ||
                !MatchListValue(codec->Samplerate, stream->Samplerate, choice.Audio.Samplerate, false) ||
                !MatchListValue(codec->Channels, stream->Channels, choice.Audio.Channels, false))
                continue;
            if ((stream->StreamDisposition & kForcedDisposition) && !definition->forced) continue;
            if (!forced.ContainerID.empty()) continue;
            audioStream = stream;
            choice.Audio.Codec = codec->codec;
            choice.Audio.CodecID = codec->id;
            return format.get();
        }
    }
    return nullptr;
}

// The picture is the first entry of VideoStreams. Container, size, depth, pixel format, rotation
// and flags decide; the codec name is copied to the choice but not compared.
CDevicesFormat* CDevices::FindNativeFormatImage(const CDBDevice& device, const CDBItemFile& file,
                                                CDBStream*& imageStream, CDevicesFormatChoice& choice) const {
    const CDevice* definition = device.GetDefinition();
    if (!definition || file.VideoStreams.empty()) return nullptr;
    CDBStream* stream = file.VideoStreams.front().get();
    for (const auto& format : definition->ImageFormats) {
        for (const auto& codec : format->ImageCodecs) {
            if (!imageStream) imageStream = stream;
            if (!tsm::str::EqualsNoCase(format->format, file.Container)) continue;
            if (ExceedsLimit(stream->Width, codec->width) || ExceedsLimit(stream->Height, codec->height) ||
                ExceedsLimit(stream->BitsPerPixel, codec->MaxBitsPerPixel))
                continue;
            // A pixel format of -1 is unknown and skips the test.
            if (stream->PixelFormat != -1 &&
                !MatchListValue(codec->PixelFormats, stream->PixelFormat, choice.Image.PixelFormat, false))
                continue;
            // Rotation values 0 and 1 need nothing from the renderer; a higher one needs a
            // definition that can rotate images.
            if (stream->Rotation > 1 && !definition->canrotateimages) continue;
            if (format->flags > 0 && stream->Flags != format->flags) continue;
            imageStream = stream;
            choice.Image.Codec = codec->codec;
            choice.Image.CodecID = codec->id;
            // The size and depth copied here are the codec's limits, not the measures of the
            // image, so 0 stands for no limit.
            choice.Image.Width = codec->width;
            choice.Image.Height = codec->height;
            choice.Image.BitsPerPixel = codec->MaxBitsPerPixel;
            return format.get();
        }
    }
    return nullptr;
}
