// The format a renderer gets a file in, and, when it takes none of the file's
// formats as they are, the transcoding format with what the encoder must produce.
#include <algorithm>
#include <climits>
#include <string_view>

#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesChoiceRules.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Devices/DevicesLog.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/StringUtil.h"
#include "platform/runtime/Tick.h"

using tsm::devices::Kilobits;
using tsm::devices::kProfileConstraintBits;

namespace {

constexpr int kDVDTitle = 12;
constexpr int kNTSC = 2;

// Limits the upper end only; the callers pass bitrates, whose sums and converted limits may not
// fit an int.
int ClampToInt(long long value) { return static_cast<int>(std::min<long long>(value, INT_MAX)); }

// An empty wanted id sets no restriction, so one test serves both a request that names an id and
// one that does not.
bool IdMatches(const std::string& wanted, const std::string& id) {
    return wanted.empty() || tsm::str::EqualsNoCase(wanted, id);
}

// Whether the stream's display aspect already is the forced shape: 1 is 16:9,
// 4 is 5:3, 5 is 4:3; the other codes are never met.
bool HasAspect(const CDBStream& stream, int code) {
    int width = 0, height = 0;
    switch (code) {
        case 1:
            width = 16, height = 9;
            break;
        case 4:
            width = 5, height = 3;
            break;
        case 5:
            width = 4, height = 3;
            break;
        default:
            return false;
    }
    // Cross-multiplying compares the ratios without reducing them: 64:36 is 16:9 because 64 * 9
    // and 36 * 16 are both 576. An unknown ratio, with a zero in it, never matches.
    return stream.AspectRatioNum > 0 && stream.AspectRatioDen > 0 &&
           static_cast<long long>(stream.AspectRatioNum) * height ==
               static_cast<long long>(stream.AspectRatioDen) * width;
}

long long ElapsedMs(long long start) { return tsm::GetTickCount64() - start; }

// A preference of the definition, stored as the request's format id.
void ApplyPreference(const CDevice& definition, const CDBItemFile& file, CDBForcedFile& forced, const char* method) {
    // An id already named by the request wins over the preference. Once stored, a preference looks
    // just like a requested id to the code that follows.
    if (!forced.ContainerID.empty()) return;
    bool force = false;
    const std::string to = CDevices::GetTranscodingPreference(definition, file, force);
    if (to.empty()) return;
    DEVICES_LOG(INFO, method, "Found transcoding preference for: %s (%s) %d", file.Container.c_str(), to.c_str(),
                force ? 1 : 0);
    forced.ContainerID = to;
    // A preference can switch this on but not off, so a demand made earlier in the request stays.
    if (!forced.IsRemuxing) forced.IsRemuxing = force;
}

}  // namespace

// Gives 0 for an empty list, which the callers read as no maximum.
int CDevices::GetListMaximum(const std::vector<int>& list) {
    int maximum = 0;
    for (int entry : list) maximum = std::max(maximum, entry);
    return maximum;
}

// Picks the value to encode with for a source value. With {128, 192, 320}, 256 gives 192, the
// nearest entry below, and 96 gives 128, as nothing lies below it. A single entry acts as a
// ceiling: with {48000}, 44100 stays and 96000 becomes 48000. A list without positive entries lets
// the value through unchanged.
int CDevices::GetClosestListValue(const std::vector<int>& list, int value) {
    int usable = 0, below = 0, smallest = 0;
    for (int entry : list) {
        if (entry <= 0) continue;
        if (entry == value) return value;
        ++usable;
        if (entry < value && entry > below) below = entry;
        if (smallest == 0 || entry < smallest) smallest = entry;
    }
    if (usable == 0) return value;
    if (usable == 1) return std::min(value, smallest);
    return below > 0 ? below : smallest;
}

// The channel count matters only for files of type 10, where 0 in the preference fits any count
// and another number needs an audio stream with just that many. The loop does not stop at a match,
// so the last fitting preference wins. Without one, `force` is left as the caller set it.
std::string CDevices::GetTranscodingPreference(const CDevice& definition, const CDBItemFile& file, bool& force) {
    const CDevicesTranscodingPreference* chosen = nullptr;
    for (const auto& set : definition.TranscodingPreferences) {
        if (!tsm::str::EqualsNoCase(set->from, file.Container)) continue;
        bool matches = file.Type != 10 || set->channels == 0;
        for (const auto& stream : file.AudioStreams)
            if (!matches && stream->Channels == set->channels) matches = true;
        if (matches) chosen = set.get();
    }
    if (!chosen) return {};
    force = chosen->force;
    return chosen->to;
}

namespace {

// The native format unless a transcode is asked for (or none exists), and then,
// when the renderer's transcoding is on, a transcoding format.
template <class Native, class Transcoding>
CDevicesFormat* ChooseFormat(const char* method, const CDBDevice& device, bool forceTranscode, bool& native,
                             Native findNative, Transcoding findTranscoding) {
    const long long start = tsm::GetTickCount64();
    // The native search runs even when a transcode is forced, because its result is still the
    // answer when the renderer's transcoding is off.
    CDevicesFormat* format = findNative();
    if (format && !forceTranscode) {
        native = true;
        DEVICES_LOG(FINEST, method, "Native format found in %lld ms", ElapsedMs(start));
        return format;
    }
    if (!device.DeviceTranscoding) {
        // Here `native` is true even if no format was found, so callers must test the returned
        // pointer and not the flag.
        native = true;
        return format;
    }
    native = false;
    format = findTranscoding();
    if (format)
        DEVICES_LOG(FINEST, method, "Transcoding format found in %lld ms", ElapsedMs(start));
    else
        DEVICES_LOG(SEVERE, method,
                    "Could not find any suitable native or transcoding formats from the device definiton!");
    return format;
}

}  // namespace

// Works on the caller's `forced` and `choice`: container, subtitle and remuxing settings changed
// during the search are still there afterwards. The native search must come first, since the
// transcoding search is told that the subtitle question is settled.
CDevicesFormat* CDevices::GetFormatVideo(const CDBDevice& device, CDBItemFile& file, bool& native,
                                         CDBStream*& videoStream, CDBStream*& audioStream, CDevicesFormatChoice& choice,
                                         CDBForcedFile& forced, bool serverFlag) const {
    return ChooseFormat(
        "CDevices::GetFormatVideo", device, forced.ForceTranscode, native,
        [&] {
            return FindNativeFormatVideo(device, file, videoStream, audioStream, choice, false, forced, serverFlag);
        },
        [&] {
            // A DVD title is made of several files: it is always encoded anew.
            if (file.Subtype == kDVDTitle) forced.IsRemuxing = true;
            // The native search has looked for a subtitle to burn already.
            return FindTranscodingFormatVideo(device, file, choice, forced, false, serverFlag, false, true);
        });
}

CDevicesFormat* CDevices::GetFormatAudio(const CDBDevice& device, CDBItemFile& file, bool& native,
                                         CDBStream*& audioStream, CDevicesFormatChoice& choice,
                                         CDBForcedFile& forced) const {
    return ChooseFormat(
        "CDevices::GetFormatAudio", device, forced.ForceTranscode, native,
        [&] { return FindNativeFormatAudio(device, file, audioStream, choice, forced); },
        [&] { return FindTranscodingFormatAudio(device, file, choice, forced, false); });
}

// Unlike video and audio, ForceTranscode in the request has no effect here; a picture is converted
// only when no native format is found and the renderer's transcoding is on.
CDevicesFormat* CDevices::GetFormatImage(const CDBDevice& device, CDBItemFile& file, bool& native,
                                         CDBStream*& imageStream, CDevicesFormatChoice& choice, bool thumbnail,
                                         CDBForcedFile& forced) const {
    // A picture the renderer takes is always served as it is.
    return ChooseFormat(
        "CDevices::GetFormatImage", device, false, native,
        [&] { return FindNativeFormatImage(device, file, imageStream, choice); },
        [&] { return FindTranscodingFormatImage(device, file, choice, thumbnail, forced, false); });
}

// For callers that have not run the native search: the subtitle to burn is still open and gets
// decided inside.
CDevicesFormat* CDevices::FindTranscodingFormatVideo(const CDBDevice& device, CDBItemFile& file,
                                                     CDevicesFormatChoice& choice, CDBForcedFile& forced,
                                                     bool anyFormat, bool serverFlag, bool retry) const {
    return FindTranscodingFormatVideo(device, file, choice, forced, anyFormat, serverFlag, retry, false);
}

// Looks for a format in two passes. The first accepts only a format whose video can be copied; the
// second settles for the default format, or the first one with the wanted id, and encodes. If a
// named container matches nothing, the whole search runs once more without the name.
CDevicesFormat* CDevices::FindTranscodingFormatVideo(const CDBDevice& device, CDBItemFile& file,
                                                     CDevicesFormatChoice& choice, CDBForcedFile& forced,
                                                     bool anyFormat, bool serverFlag, bool retry,
                                                     bool burnDecided) const {
    static const char* const kMethod = "CDevices::FindTranscodingFormatVideo";
    const CDevice* definition = device.GetDefinition();
    if (!definition) return nullptr;
    ApplyPreference(*definition, file, forced, kMethod);
    // Burning a subtitle changes the picture, so the video cannot be copied; IsRemuxing is the
    // flag that ApplyTranscodingFormatVideo reads to rule copying out. An index of 0 means
    // undecided, and a negative one skips both branches.
    if (forced.SubtitleIndex > 0)
        forced.IsRemuxing = true;
    else if (forced.SubtitleIndex == 0 && !burnDecided)
        DecideBurnIn(device, file, forced, serverFlag);

    // `anyFormat` lifts only the need for the encode mark; a wanted container id must match in
    // either case.
    const auto takesPart = [&](const CDevicesFormat& format) {
        return (format.encode || anyFormat) && IdMatches(forced.ContainerID, format.id);
    };
    CDevicesFormat* result = nullptr;
    // First a format the video stream can be copied into unchanged.
    for (const auto& format : definition->VideoFormats) {
        if (!takesPart(*format)) continue;
        // The renderer's own aspect and upscale settings apply only when no container is named. A
        // preference counts as a name too, since it was stored in the same field above.
        if (forced.ContainerID.empty()) {
            forced.AspectRatio = device.TranscodingAspectRatio;
            forced.Upscale = device.TranscodingUpscale;
        }
        // Each attempt writes into `choice` even when it fails, so the values of a rejected format
        // may remain there until the next attempt.
        if (ApplyTranscodingFormatVideo(device, file, *format, choice, forced)) {
            result = format.get();
            break;
        }
    }
    if (!result) {
        if (forced.ContainerID.empty()) {
            result = definition->DefaultVideoFormat;
        } else {
            for (const auto& format : definition->VideoFormats) {
                if (takesPart(*format)) {
                    result = format.get();
                    break;
                }
            }
        }
        // The result of the call is ignored: copying has been ruled out already, and the call is
        // needed to fill `choice` for this format in place of the last one tried.
        if (result) ApplyTranscodingFormatVideo(device, file, *result, choice, forced);
    }
    if (result) return result;
    if (!retry && !forced.ContainerID.empty()) {
        DEVICES_LOG(WARNING, kMethod, "Unable to find transcoding format for: %s, so trying again",
                    forced.ContainerID.c_str());
        // With the id cleared, ApplyPreference may fill in a preference that the requested id had
        // kept out. `retry` ends the search after this second round, and the subtitle is not
        // decided again.
        forced.ContainerID.clear();
        return FindTranscodingFormatVideo(device, file, choice, forced, false, serverFlag, true, true);
    }
    if (retry) DEVICES_LOG(INFO, kMethod, "Transcoding format not found for file: %lld", file.ID);
    return nullptr;
}

// Fills `choice` from the first codec that may be encoded and fits the request, measured against
// the file's first video stream. True means that stream can be copied as it is; false still leaves
// usable encoding values when a codec was accepted. Without a video stream only the codec names
// are set before the audio is chosen.
bool CDevices::ApplyTranscodingFormatVideo(const CDBDevice& device, CDBItemFile& file, const CDevicesFormat& format,
                                           CDevicesFormatChoice& choice, const CDBForcedFile& forced) const {
    CDevicesFormatChoiceVideo& video = choice.Video;
    CDBStream* source = file.VideoStreams.empty() ? nullptr : file.VideoStreams.front().get();
    const long long maximumBitrate = Kilobits(device.MaximumBitrate);
    bool completed = false;
    for (const auto& codec : format.VideoCodecs) {
        if (!codec->encode || !IdMatches(forced.VideoCodecID, codec->id)) continue;
        video.Codec = codec->codec;
        video.CodecID = codec->id;
        if (source) {
            // Copying starts out allowed when the codecs agree. The tests below can only withdraw
            // it for this codec, never grant it again, so a new test may be added without undoing
            // an earlier one.
            video.Copy = tsm::str::EqualsNoCase(source->Codec, codec->codec) && !forced.IsRemuxing;

            // When the stream's own bitrate is unknown, that of the whole file stands in for it.
            const int sourceRate = source->Bitrate > 0 ? source->Bitrate : file.Bitrate;
            const int codecMaximum = GetListMaximum(codec->Bitrate);
            const int closest = GetClosestListValue(codec->Bitrate, sourceRate);
            video.Bitrate = closest != 0 ? closest : sourceRate;
            const bool aboveMaximum = codecMaximum > 0 && sourceRate > codecMaximum;
            if (video.Copy && video.Bitrate > 0) {
                // Above the codec's highest bitrate the stream must be encoded. With {4000, 8000}
                // and a source of 10000 the target is the codec's default, or 8000 if it has none.
                if (aboveMaximum) {
                    video.Copy = false;
                    video.Bitrate = codec->BitrateDefault > 0 ? codec->BitrateDefault : codecMaximum;
                } else {
                    // Within the limit, 0 stands for a copied stream that needs no target. With
                    // {4000, 8000}, a source of 8000 is in the list and can be copied, while 6000
                    // is brought down to 4000 and must be encoded.
                    if (source->Bitrate > video.Bitrate)
                        video.Copy = false;
                    else
                        video.Bitrate = 0;
                    if (codec->Bitrate.size() < 2 && video.Bitrate <= codecMaximum) video.Bitrate = 0;
                }
            } else {
                if (aboveMaximum) video.Bitrate = codec->BitrateDefault > 0 ? codec->BitrateDefault : codecMaximum;
                // A default bitrate wins over both the list value and the maximum. With {4000,
                // 8000} and a default of 5000, a source of 6000 is encoded at 5000; without the
                // default it gets 4000.
                if (codec->BitrateDefault > 0) video.Bitrate = codec->BitrateDefault;
            }
            // A source exactly at the renderer's limit is encoded too, and the limit replaces the
            // bitrate found from the codec.
            if (maximumBitrate > 0 && maximumBitrate <= sourceRate) {
                video.Bitrate = ClampToInt(maximumBitrate);
                video.Copy = false;
            }

            // The requested rate is a ceiling. A slower source keeps to its own rate, fitted to
            // the codec's list; otherwise the requested rate is used directly, without a look at
            // the list.
            if (forced.FrameRate > 0)
                video.Framerate = source->Framerate < forced.FrameRate
                                      ? GetClosestListValue(codec->Framerate, source->Framerate)
                                      : forced.FrameRate;
            else
                video.Framerate = GetClosestListValue(codec->Framerate, source->Framerate);
            // Rates are in thousandths of a frame per second: 29970 is 29.97 and 25000 is 25. For
            // a DVD title the codec's TV system decides, whatever was requested or measured.
            if (file.Subtype == kDVDTitle) video.Framerate = codec->system == kNTSC ? 29970 : 25000;

            const auto fitInto = [&](int maxWidth, int maxHeight) {
                int width = 0, height = 0;
                CDBFuncs::FitDimensions(source->Width, source->Height, maxWidth, maxHeight, width, height);
                video.Width = width;
                video.Height = height;
                // A smaller size on either side means scaling, which cannot be done to a copied
                // stream.
                if (width < source->Width || height < source->Height) video.Copy = false;
            };
            // With both limits given, a source too large in either direction gets the codec's
            // exact size. With only one, the other side has to be worked out from the source by
            // FitDimensions.
            if (codec->width > 0 && codec->height > 0) {
                if (source->Width > codec->width || source->Height > codec->height) {
                    video.Width = codec->width;
                    video.Height = codec->height;
                    if (source->Width > video.Width || source->Height > video.Height) video.Copy = false;
                }
            } else if (codec->width > 0 || codec->height > 0) {
                fitInto(codec->width, codec->height);
            }
            if (device.MaximumWidth > 0 || device.MaximumHeight > 0) fitInto(device.MaximumWidth, device.MaximumHeight);

            video.BitsPerPixel = codec->MaxBitsPerPixel;
            video.Level = codec->level;
            video.Profile = codec->profile;

            // A source that already has the forced shape can still be copied; any other has to be
            // encoded to change it.
            if (forced.AspectRatio != 0 && !HasAspect(*source, forced.AspectRatio)) {
                video.Copy = false;
                video.AspectRatio = forced.AspectRatio;
            }
            video.Upscale = forced.Upscale;

            // Level and profile are compared as plain numbers, a higher one asking more of the
            // renderer: with a codec level of 40, a source at 41 is encoded. A limit of 0 in the
            // codec switches its test off.
            if (video.Copy) {
                if (codec->level > 0 && source->Level > codec->level) {
                    video.Copy = false;
                } else {
                    // The constraint flags share the number with the profile and would make it
                    // compare too high. The masked value is written back to the file's stream, so
                    // later readers of this file object see it without the flags.
                    if (source->Profile > 0) source->Profile &= ~kProfileConstraintBits;
                    // A source level of 0 is unknown and is not held against the codec's lowest
                    // level.
                    if ((codec->profile > 0 && source->Profile > codec->profile) ||
                        (codec->minlevel > 0 && source->Level > 0 && source->Level < codec->minlevel))
                        video.Copy = false;
                }
            }

            // The floor is for encoding only. It gives way to the renderer's limit: with a floor
            // of 3000 and a limit of 2000, a target of 1500 is raised to 2000 and not to 3000.
            if (!video.Copy && codec->BitrateMin > 0) {
                long long minimum = codec->BitrateMin;
                if (maximumBitrate > 0 && maximumBitrate < minimum) minimum = maximumBitrate;
                if (minimum > video.Bitrate) video.Bitrate = ClampToInt(minimum);
            }

            // A positive index names the stream to use, and -1 leaves the codec names empty. With
            // 0 the file's first video stream is taken, the same one the values above were worked
            // out from.
            if (forced.VideoIndex > 0 || forced.VideoIndex == -1) {
                video.StreamID = forced.VideoIndex;
                if (forced.VideoIndex == -1) {
                    video.Codec.clear();
                    video.CodecID.clear();
                }
            } else {
                video.StreamID = source->ID;
                video.StreamIndex = source->StreamIndex;
            }

            // The codec may list the FourCC tags it accepts. An empty list or a source without a
            // tag passes; otherwise an unlisted tag rules out copying.
            if (!codec->tags.empty() && source->FourCCTag != 0 &&
                std::find(codec->tags.begin(), codec->tags.end(), static_cast<uint32_t>(source->FourCCTag)) ==
                    codec->tags.end())
                video.Copy = false;
            video.Tag = codec->TagDefault;

            if (forced.DeviceSystem != 0 && codec->system != 0 && codec->system != forced.DeviceSystem) {
                video.Copy = false;
                // The codec is for another TV system than the one requested, so the next is tried,
                // which may be the same codec for the right system. If none is left, `completed`
                // stays false and the format is not reported as copyable. A system of 0 on either
                // side fits everything.
                continue;
            }
        }
        completed = true;
        break;
    }
    // Must follow the video part, because the audio bitrate is added to the video bitrate set
    // there. It runs even when no video codec was accepted.
    ChooseTranscodingAudio(device, file, format, choice, forced);
    if (forced.SubtitleIndex > 0) {
        choice.Subtitle.Codec = forced.SubtitleCodecID;
        choice.Subtitle.ID = forced.SubtitleIndex;
    }
    return completed && video.Copy;
}

// Each attempt covers one language and either copying or encoding. For "de,en" the order is German
// then English in the source's codec, German then English encoded, and at last any language, again
// with the same codec first. False means that nothing fitted and `choice` is unchanged.
bool CDevices::ChooseTranscodingAudio(const CDBDevice& device, const CDBItemFile& file, const CDevicesFormat& format,
                                      CDevicesFormatChoice& choice, const CDBForcedFile& forced) {
    const auto attempt = [&](std::string_view language, bool sameCodec) {
        // Codecs are the outer loop, so the order in the format outranks the order of the file's
        // streams.
        for (const auto& codec : format.AudioCodecs) {
            if (!codec->encode || !IdMatches(forced.AudioCodecID, codec->id)) continue;
            for (const auto& stream : file.AudioStreams) {
                if (sameCodec && !tsm::str::EqualsNoCase(stream->Codec, codec->codec)) continue;
                // A stream that does not state its language is accepted for whichever one is asked
                // for.
                if (!language.empty() && !stream->StreamLanguage.empty() &&
                    !tsm::str::EqualsNoCase(language, stream->StreamLanguage))
                    continue;
                const int channels = GetClosestListValue(codec->Channels, stream->Channels);
                // With another channel count the stream would have to be mixed anew: 6 channels
                // against a list of {2} give 2. The search then moves on to the next codec, not to
                // the next stream.
                if (sameCodec && channels != stream->Channels) break;
                CDevicesFormatChoiceAudio& audio = choice.Audio;
                audio.Codec = codec->codec;
                audio.CodecID = codec->id;
                audio.Bitrate = GetClosestListValue(codec->Bitrate, stream->Bitrate);
                audio.Samplerate = GetClosestListValue(codec->Samplerate, stream->Samplerate);
                audio.Channels = channels;
                // The same codec is not enough: with {384, 640} a stream at 448 is fitted to 384
                // and must be encoded to get there.
                audio.Copy = sameCodec && !forced.IsRemuxing && audio.Bitrate == stream->Bitrate;
                if (forced.AudioIndex > 0 || forced.AudioIndex == -1) {
                    audio.StreamID = forced.AudioIndex;
                    if (forced.AudioIndex == -1) {
                        audio.Codec.clear();
                        audio.CodecID.clear();
                    }
                } else {
                    audio.StreamID = stream->ID;
                    audio.StreamIndex = stream->StreamIndex;
                }
                // From here on the video bitrate is the total of both streams, 4000 and 192 giving
                // 4192. A value of 0, as left for a copied video, stays 0, so the test must not be
                // dropped.
                if (choice.Video.Bitrate > 0)
                    choice.Video.Bitrate = ClampToInt(static_cast<long long>(choice.Video.Bitrate) + audio.Bitrate);
                return true;
            }
        }
        return false;
    };
    // Every language with the stream's own codec before any language re-encoded.
    const std::vector<std::string> languages = tsm::str::Split(device.TranscodingLanguage, ',');
    for (bool sameCodec : {true, false})
        for (const std::string& language : languages)
            if (!language.empty() && attempt(language, sameCodec)) return true;
    // The empty language switches the language test off, so a file with none of the wanted
    // languages still gets sound.
    return attempt({}, true) || attempt({}, false);
}

// No attempt at copying is made here. Without a named container the definition's default format is
// taken at once; otherwise, or if there is no default, the first encodable format with the wanted
// id is used.
CDevicesFormat* CDevices::FindTranscodingFormatAudio(const CDBDevice& device, const CDBItemFile& file,
                                                     CDevicesFormatChoice& choice, CDBForcedFile& forced,
                                                     bool retry) const {
    static const char* const kMethod = "CDevices::FindTranscodingFormatAudio";
    const CDevice* definition = device.GetDefinition();
    if (!definition) return nullptr;
    ApplyPreference(*definition, file, forced, kMethod);
    if (forced.ContainerID.empty() && definition->DefaultAudioFormat) {
        ApplyTranscodingFormatAudio(file, *definition->DefaultAudioFormat, choice, forced);
        return definition->DefaultAudioFormat;
    }
    for (const auto& format : definition->AudioFormats) {
        if (!format->encode || !IdMatches(forced.ContainerID, format->id)) continue;
        // A format without an encodable codec is passed over, since ApplyTranscodingFormatAudio
        // would find nothing to fill in for it.
        const bool encodes = std::any_of(format->AudioCodecs.begin(), format->AudioCodecs.end(),
                                         [](const auto& codec) { return codec->encode; });
        if (!encodes) continue;
        ApplyTranscodingFormatAudio(file, *format, choice, forced);
        return format.get();
    }
    if (!retry && !forced.ContainerID.empty()) {
        DEVICES_LOG(WARNING, kMethod, "Unable to find transcoding format for: %s, so trying again",
                    forced.ContainerID.c_str());
        // As for video, the second round runs without the id and `retry` keeps it from repeating;
        // now the default format can be reached.
        forced.ContainerID.clear();
        return FindTranscodingFormatAudio(device, file, choice, forced, true);
    }
    if (retry) DEVICES_LOG(INFO, kMethod, "Transcoding format not found for file: %lld", file.ID);
    return nullptr;
}

// Takes the first encodable codec that fits the requested id and returns without touching `choice`
// if there is none. A file without audio streams gets the codec names only.
void CDevices::ApplyTranscodingFormatAudio(const CDBItemFile& file, const CDevicesFormat& format,
                                           CDevicesFormatChoice& choice, const CDBForcedFile& forced) {
    const CDevicesCodecAudio* codec = nullptr;
    for (const auto& candidate : format.AudioCodecs) {
        if (candidate->encode && IdMatches(forced.AudioCodecID, candidate->id)) {
            codec = candidate.get();
            break;
        }
    }
    if (!codec) return;
    CDevicesFormatChoiceAudio& audio = choice.Audio;
    audio.Codec = codec->codec;
    audio.CodecID = codec->id;
    // Raw PCM is sent at the best the renderer takes, whatever the source.
    const bool pcm =
        tsm::str::EqualsNoCase(codec->codec, "pcm_s16be") || tsm::str::EqualsNoCase(codec->codec, "pcm_s16le");
    // Meant to lie above every list entry, so that GetClosestListValue returns the largest one:
    // 48000 from {44100, 48000}. An empty list would hand this number itself through.
    constexpr int kLargest = 0xFFFFFFF;
    for (const auto& stream : file.AudioStreams) {
        audio.Bitrate = GetClosestListValue(codec->Bitrate, pcm ? kLargest : stream->Bitrate);
        audio.Samplerate = GetClosestListValue(codec->Samplerate, pcm ? kLargest : stream->Samplerate);
        audio.Channels = GetClosestListValue(codec->Channels, pcm ? kLargest : stream->Channels);
        audio.StreamID = stream->ID;
        audio.StreamIndex = stream->StreamIndex;
    }
}

// A thumbnail has its own format in the definition and skips preferences, container ids and the
// retry. Other pictures follow the same path as audio: the default format first, then the first
// match, then one more round without the id.
CDevicesFormat* CDevices::FindTranscodingFormatImage(const CDBDevice& device, const CDBItemFile& file,
                                                     CDevicesFormatChoice& choice, bool thumbnail,
                                                     CDBForcedFile& forced, bool retry) const {
    static const char* const kMethod = "CDevices::FindTranscodingFormatImage";
    const CDevice* definition = device.GetDefinition();
    if (!definition) return nullptr;
    if (thumbnail) {
        if (!definition->ThumbnailFormat) {
            DEVICES_LOG(SEVERE, kMethod, "Thumbnail format not defined for device!");
            return nullptr;
        }
        // A codec id in the request would also be looked for in the thumbnail format and could
        // leave it without a match, so it is cleared, in the caller's object too.
        forced.VideoCodecID.clear();
        ApplyTranscodingFormatImage(file, *definition->ThumbnailFormat, choice, forced);
        return definition->ThumbnailFormat;
    }
    ApplyPreference(*definition, file, forced, kMethod);
    if (forced.ContainerID.empty() && definition->DefaultImageFormat) {
        ApplyTranscodingFormatImage(file, *definition->DefaultImageFormat, choice, forced);
        return definition->DefaultImageFormat;
    }
    for (const auto& format : definition->ImageFormats) {
        if (!format->encode || !IdMatches(forced.ContainerID, format->id)) continue;
        ApplyTranscodingFormatImage(file, *format, choice, forced);
        return format.get();
    }
    if (!retry && !forced.ContainerID.empty()) {
        DEVICES_LOG(WARNING, kMethod, "Unable to find transcoding format for: %s, so trying again",
                    forced.ContainerID.c_str());
        forced.ContainerID.clear();
        // Thumbnails have returned before this point, so false is right for the second round.
        return FindTranscodingFormatImage(device, file, choice, false, forced, true);
    }
    if (retry) DEVICES_LOG(INFO, kMethod, "Transcoding format not found for file: %lld", file.ID);
    return nullptr;
}

void CDevices::ApplyTranscodingFormatImage(const CDBItemFile& file, const CDevicesFormat& format,
                                           CDevicesFormatChoice& choice, const CDBForcedFile& forced) {
    CDevicesFormatChoiceImage& image = choice.Image;
    const CDBStream* source = file.VideoStreams.empty() ? nullptr : file.VideoStreams.front().get();
    for (const auto& codec : format.ImageCodecs) {
        if (!codec->encode || !IdMatches(forced.VideoCodecID, codec->id)) continue;
        image.Codec = codec->codec;
        image.CodecID = codec->id;
        image.Width = codec->width;
        image.Height = codec->height;
        image.BitsPerPixel = codec->MaxBitsPerPixel;
        image.MinWidth = codec->minwidth;
        image.MinHeight = codec->minheight;
        image.Exact = codec->exact;
        image.Background = codec->background;
        // -1 means no pixel format chosen. The front() below needs a list with entries, which
        // holds only as long as MatchListValue accepts an empty one.
        image.PixelFormat = -1;
        // An empty list takes any pixel format and leaves none chosen.
        if (source && !MatchListValue(codec->PixelFormats, source->PixelFormat, image.PixelFormat, false))
            image.PixelFormat = codec->PixelFormats.front();
    }
}

// `dlna` runs parallel to the definition's `system` list and must be at least as long. With
// systems {1, 2}, system 2 gives index 1, or 0 if the profile there is empty. The result 0 is
// therefore both the first entry and the fallback.
int CDevices::GetDlnaProfileIndex(const CDBDevice& device, int system, const CDevicesFormat& format) {
    const CDevice* definition = device.GetDefinition();
    if (system == 0 || !definition) return 0;
    for (size_t i = 0; i < definition->system.size(); ++i)
        if (definition->system[i] == system) return format.dlna[i].empty() ? 0 : static_cast<int>(i);
    return 0;
}

// The list stays the property of the definition. An unknown definition or kind gives nullptr,
// which differs from a known kind with an empty list.
const std::vector<std::unique_ptr<CDevicesFormat>>* CDevices::GetDeviceFormats(int kind,
                                                                               const std::string& definitionID) const {
    const CDevice* definition = GetDeviceDefinition(definitionID);
    if (!definition) return nullptr;
    switch (kind) {
        case 10:
            return &definition->AudioFormats;
        case 11:
            return &definition->VideoFormats;
        case 12:
            return &definition->ImageFormats;
        default:
            return nullptr;
    }
}

namespace {

// A codec list of a definition's format, found by the format's id in one of its maps.
template <class Codec>
const std::vector<std::unique_ptr<Codec>>* FormatCodecs(const CDevice* definition,
                                                        std::unordered_map<std::string, CDevicesFormat*> CDevice::*map,
                                                        const std::string& formatID,
                                                        std::vector<std::unique_ptr<Codec>> CDevicesFormat::*codecs) {
    // The two member pointers choose which map is searched and which codec list is returned, so
    // the four getters below share this lookup. An unknown definition or format id gives nullptr,
    // and find() leaves the map as it is.
    if (!definition) return nullptr;
    auto found = (definition->*map).find(formatID);
    return found != (definition->*map).end() ? &(found->second->*codecs) : nullptr;
}

}  // namespace

const std::vector<std::unique_ptr<CDevicesCodecVideo>>* CDevices::GetVideoFormatVideoCodecs(
    const std::string& definitionID, const std::string& formatID) const {
    return FormatCodecs(GetDeviceDefinition(definitionID), &CDevice::VideoFormatMap, formatID,
                        &CDevicesFormat::VideoCodecs);
}

// Differs from GetAudioFormatAudioCodecs only in the map searched, so an id is looked up among the
// video formats alone.
const std::vector<std::unique_ptr<CDevicesCodecAudio>>* CDevices::GetVideoFormatAudioCodecs(
    const std::string& definitionID, const std::string& formatID) const {
    return FormatCodecs(GetDeviceDefinition(definitionID), &CDevice::VideoFormatMap, formatID,
                        &CDevicesFormat::AudioCodecs);
}

const std::vector<std::unique_ptr<CDevicesCodecAudio>>* CDevices::GetAudioFormatAudioCodecs(
    const std::string& definitionID, const std::string& formatID) const {
    return FormatCodecs(GetDeviceDefinition(definitionID), &CDevice::AudioFormatMap, formatID,
                        &CDevicesFormat::AudioCodecs);
}

const std::vector<std::unique_ptr<CDevicesCodecImage>>* CDevices::GetImageFormatImageCodecs(
    const std::string& definitionID, const std::string& formatID) const {
    return FormatCodecs(GetDeviceDefinition(definitionID), &CDevice::ImageFormatMap, formatID,
                        &CDevicesFormat::ImageCodecs);
}
