// The media resource of a library file for one renderer: the file as it is, a
// copy the encoder makes for the renderer, or, for a renderer that may not get
// transcodes, the file untouched whatever its format.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>

#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/MediaServerHost.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/TSMMediaItem.h"

using tsm::upnp::MediaItemResource;

namespace {

constexpr long long kDefaultMaximumSize = 17179869184LL;
constexpr long long kDefaultMaximumImageSize = 163840000LL;
// Captured and online streams carry this duration; it is no real one.
constexpr long long kNoRealDuration = 160000000000LL;
constexpr int kDVDTitle = 12;
constexpr int kCapturedStream = 60;

long long Maximum(long long configured, long long fallback) { return configured > 0 ? configured : fallback; }

bool AnnouncesMaximum(int sizeTrick) { return sizeTrick == 2 || sizeTrick == 4 || sizeTrick == 5 || sizeTrick == 7; }

// The announced size of a transcoded copy by the definition's size trick. The
// copy's path is asked for only when the trick needs the copy's length.
long long TranscodedSize(int sizeTrick, long long maximum, long long fileSize,
                         const std::function<std::string()>& copyPath) {
    const auto copyLength = [&](bool& exists) {
        exists = false;
        const std::string path = copyPath ? copyPath() : std::string();
        return path.empty() ? 0 : CDBFuncs::GetFileSize(path, exists);
    };
    bool exists = false;
    switch (sizeTrick) {
        case 1:
        case 3:
        case 6: {
            const long long length = copyLength(exists);
            return exists ? length : -1;
        }
        case 2:
        case 4:
        case 5:
            return maximum;
        case 7: {
            const long long length = copyLength(exists);
            return exists ? length : maximum;
        }
        default:
            return fileSize;
    }
}

// Where the renderer's transcoded copy of the file is, without starting it. A
// listing only looks for an existing copy: its folder is made when a copy starts.
std::function<std::string()> CopyPath(CMediaServerHost& host, CDBMediaServerDelegate::MediaResourceRequest& request,
                                      int kind, const CDevicesFormat* format, const CDevicesFormatChoice& choice) {
    return [&host, &request, kind, format, &choice] {
        CTranscoder transcoder(true, host.GetThreadTranscoders());
        return transcoder.GetListingPath(request.file, kind, request.device, format, choice);
    };
}

// The source stream of a resource: the one the format choice names, else the
// one the format search examined, else the first of its kind. None when the
// choice produces no stream of that kind.
CDBStream* SourceStream(CDBStream* examined, const CDBStreamList& streams, long long chosenID) {
    if (chosenID == -1) return nullptr;
    if (chosenID > 0)
        for (const auto& stream : streams)
            if (stream->ID == chosenID) return stream.get();
    if (examined) return examined;
    return streams.empty() ? nullptr : streams.front().get();
}

// Whole seconds of a duration in microseconds; 0 (left out) for none.
uint32_t Seconds(long long duration) {
    if (duration <= 0) return 0;
    const long long seconds = duration / 1000000;
    return seconds >= MediaItemResource::kUnsetDuration ? MediaItemResource::kUnsetDuration - 1
                                                        : static_cast<uint32_t>(seconds);
}

std::string Resolution(int width, int height) {
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", width, height);
    return text;
}

// How a file is offered: with a format (natively or transcoded), or untouched.
struct Offer {
    const CDevicesFormat* format = nullptr;
    bool native = true;
    int kind = 0;
    int system = 0;
};

// Protocol info, URL and extension of a resource whose values are set, which
// is then appended to the item.
void AppendResource(CDBMediaServerDelegate::MediaResourceRequest& request, const Offer& offer,
                    MediaItemResource& resource) {
    const CDBItemFile& file = request.file;
    if (offer.format)
        resource.protocolInfo = tsm::upnp::ProtocolInfo(
            offer.format->mime, CDBMediaServerDelegate::BuildDLNAFlags(*offer.format, request.device, offer.native,
                                                                       offer.kind, offer.system));
    else
        resource.protocolInfo = tsm::upnp::ProtocolInfo(CDevices::GetMime(file.Container), "*");
    resource.uri = CDBMediaServerDelegate::BuildResourceUri(request.baseUrl,
                                                            request.id.BuildItemID(file, offer.kind, offer.system));
    const std::string extension = offer.native ? file.Extension : CDevices::GetFileExtension(offer.format->format);
    request.extension = extension;
    const CDevice* definition = request.device.GetDefinition();
    if (definition && definition->fileext != 0 && !extension.empty()) resource.uri += "." + extension;
    resource.transformed = !offer.native;
    request.item.resources.push_back(std::move(resource));
}

// A video or music file without a stream of its kind is not offered.
bool HasStreams(const char* method, const char* kindName, const CDBStreamList& streams, const CDBItemFile& file) {
    if (!streams.empty()) return true;
    MEDIASERVER_LOG(SEVERE, method, "No %s streams found in file: %s", kindName, file.Path.c_str());
    return false;
}

// Runs the format search of the kind. Without a format the file is offered
// untouched to a renderer that may not get transcodes, and not at all to one
// that may. When it is offered the item gets the kind's class.
template <class Search>
bool FindOffer(const char* method, const char* kindName, CDBMediaServerDelegate::MediaResourceRequest& request,
               const std::string& itemClass, Offer& offer, Search search) {
    bool native = false;
    offer.format = search(native);
    if (!offer.format && request.device.DeviceTranscoding) {
        MEDIASERVER_LOG(SEVERE, method, "No suitable %s format found for pItem: %lld (device: %lld)", kindName,
                        request.file.ID, request.device.ID);
        return false;
    }
    request.item.objectClass.type = itemClass;
    offer.native = native || !offer.format;
    return true;
}

}  // namespace

void CDBMediaServerDelegate::BuildVideo(MediaResourceRequest& request, bool& moreSystems) {
    static const char* const kMethod = "CDBMediaServerDelegate::BuildVideo";
    CDBItemFile& file = request.file;
    const CDBDevice& device = request.device;
    const CDevice* definition = device.GetDefinition();
    CDevices* devices = m_Host.GetDevices();
    if (!HasStreams(kMethod, "video", file.VideoStreams, file) || !definition || !devices) return;
    CDevicesFormatChoice choice;
    CDBStream* examinedVideo = nullptr;
    CDBStream* examinedAudio = nullptr;
    Offer offer;
    offer.system = request.forced.DeviceSystem;
    if (!FindOffer(kMethod, "video", request, definition->VideoClass, offer, [&](bool& native) {
            return devices->GetFormatVideo(device, file, native, examinedVideo, examinedAudio, choice, request.forced,
                                           true);
        }))
        return;
    const CDevicesFormat* format = offer.format;
    if (format) {
        for (size_t i = 1; i < format->dlna.size(); ++i)
            if (!format->dlna[i].empty()) moreSystems = true;
        // A DVD title is made of several files: it is always offered as a transcode.
        if (file.Subtype == kDVDTitle) offer.native = false;
    }
    offer.kind = offer.native ? file.Type : 41;

    const CDBStream* video = SourceStream(examinedVideo, file.VideoStreams, choice.Video.StreamID);
    if (!video) video = file.VideoStreams.front().get();
    const CDBStream* audio = SourceStream(examinedAudio, file.AudioStreams, choice.Audio.StreamID);
    MediaItemResource resource;
    resource.size = file.FileSize;
    resource.bitrate = file.Bitrate / 8;
    resource.bitsPerSample = CDBFuncs::GetBitsPerSample(video->SampleFormat);
    resource.nrAudioChannels = audio ? audio->Channels : 0;
    resource.sampleFrequency = audio ? audio->Samplerate : 0;
    resource.colorDepth = video->BitsPerPixel;
    int width = video->Width;
    int height = video->Height == 1088 ? 1080 : video->Height;

    if (!offer.native) {
        if (choice.Video.Bitrate > 0) resource.bitrate = choice.Video.Bitrate / 8;
        if (choice.Audio.Channels > 0) resource.nrAudioChannels = choice.Audio.Channels;
        // The copy's audio is announced as it is made, its rate with its channels.
        if (choice.Audio.Samplerate > 0) resource.sampleFrequency = choice.Audio.Samplerate;
        if (choice.Video.BitsPerPixel > 0) resource.colorDepth = choice.Video.BitsPerPixel;
        if (choice.Video.Width > 0 || choice.Video.Height > 0)
            CDBFuncs::FitDimensions(width, height, choice.Video.Width, choice.Video.Height, width, height);
        if (choice.Video.Upscale) {
            width = 1920;
            height = 1080;
        }
        const int sizeTrick = definition->sizetrickvideo;
        resource.size = TranscodedSize(sizeTrick, Maximum(definition->maxsizev, kDefaultMaximumSize), file.FileSize,
                                       CopyPath(m_Host, request, 41, format, choice));
        if (AnnouncesMaximum(sizeTrick) && format->dynsize && resource.bitrate > 0 && file.Duration > 0) {
            const __int128 size = static_cast<__int128>(resource.bitrate) * file.Duration / 1000000;
            resource.size = size > LLONG_MAX ? LLONG_MAX : static_cast<long long>(size);
        }
    } else if (format && file.Type == kCapturedStream) {
        // A captured stream has no length: the size trick says what to announce.
        resource.size = TranscodedSize(definition->sizetrickvideo, Maximum(definition->maxsizev, kDefaultMaximumSize),
                                       file.FileSize, nullptr);
        file.Duration = kNoRealDuration;
    }

    resource.duration = Seconds(file.Duration);
    resource.resolution = Resolution(width, height);
    if (format) {
        resource.videoCodec = choice.Video.Codec;
        resource.audioCodec = choice.Audio.Codec;
    } else {
        resource.videoCodec = video->Codec;
        resource.audioCodec = audio ? audio->Codec : std::string();
    }
    AppendResource(request, offer, resource);
}

void CDBMediaServerDelegate::BuildAudio(MediaResourceRequest& request) {
    static const char* const kMethod = "CDBMediaServerDelegate::BuildAudio";
    CDBItemFile& file = request.file;
    const CDBDevice& device = request.device;
    const CDevice* definition = device.GetDefinition();
    CDevices* devices = m_Host.GetDevices();
    if (!HasStreams(kMethod, "audio", file.AudioStreams, file) || !definition || !devices) return;
    CDevicesFormatChoice choice;
    CDBStream* examined = nullptr;
    Offer offer;
    if (!FindOffer(kMethod, "audio", request, definition->AudioClass, offer, [&](bool& native) {
            return devices->GetFormatAudio(device, file, native, examined, choice, request.forced);
        }))
        return;
    const CDevicesFormat* format = offer.format;
    offer.kind = offer.native ? file.Type : 40;

    const CDBStream* stream = SourceStream(examined, file.AudioStreams, choice.Audio.StreamID);
    if (!stream) stream = file.AudioStreams.front().get();
    MediaItemResource resource;
    resource.size = file.FileSize;
    resource.bitrate = file.Bitrate / 8;
    resource.bitsPerSample = CDBFuncs::GetBitsPerSample(stream->SampleFormat);
    resource.nrAudioChannels = stream->Channels;
    resource.sampleFrequency = stream->Samplerate;

    if (!offer.native) {
        if (choice.Audio.Bitrate > 0) resource.bitrate = choice.Audio.Bitrate / 8;
        if (choice.Audio.Channels > 0) resource.nrAudioChannels = choice.Audio.Channels;
        if (choice.Audio.Samplerate > 0) resource.sampleFrequency = choice.Audio.Samplerate;
        // Raw PCM has no bitrate of its own to choose: its rate follows from its samples.
        const int bits = GetPcmBitsPerSample(format->format);
        if (bits > 0)
            resource.bitrate = static_cast<int>(
                std::min<long long>(INT_MAX, 1LL * resource.sampleFrequency * resource.nrAudioChannels * bits / 8));
        // Raw PCM of a known duration has a known length, whatever the size trick.
        if (bits > 0 && file.Duration > 0 && file.Duration < kNoRealDuration) {
            resource.bitsPerSample = bits;
            resource.size = EstimatePcmSize(file.Duration, bits, resource.sampleFrequency, resource.nrAudioChannels);
        } else {
            resource.size =
                TranscodedSize(definition->sizetrickaudio, Maximum(definition->maxsizea, kDefaultMaximumSize),
                               file.FileSize, CopyPath(m_Host, request, 40, format, choice));
        }
    }
    resource.duration = Seconds(file.Duration);
    resource.audioCodec = format ? choice.Audio.Codec : stream->Codec;
    AppendResource(request, offer, resource);
}

void CDBMediaServerDelegate::BuildImage(MediaResourceRequest& request) {
    CDBItemFile& file = request.file;
    const CDBDevice& device = request.device;
    const CDevice* definition = device.GetDefinition();
    CDevices* devices = m_Host.GetDevices();
    if (!definition || !devices) return;
    CDevicesFormatChoice choice;
    CDBStream* examined = nullptr;
    Offer offer;
    if (!FindOffer("CDBMediaServerDelegate::BuildImage", "image", request, definition->ImageClass, offer,
                   [&](bool& native) {
                       return devices->GetFormatImage(device, file, native, examined, choice, false, request.forced);
                   }))
        return;
    const CDevicesFormat* format = offer.format;
    offer.kind = offer.native ? file.Type : 42;

    const CDBStream* stream = examined                    ? examined
                              : file.VideoStreams.empty() ? nullptr
                                                          : file.VideoStreams.front().get();
    MediaItemResource resource;
    resource.size = file.FileSize;
    int width = stream ? stream->Width : 0;
    int height = stream ? stream->Height : 0;
    if (!offer.native) {
        if (choice.Image.Width > 0 && choice.Image.Height > 0)
            CDBFuncs::FitDimensions(width, height, choice.Image.Width, choice.Image.Height, width, height);
        resource.size =
            TranscodedSize(definition->sizetrickimage, Maximum(definition->maxsizei, kDefaultMaximumImageSize),
                           file.FileSize, CopyPath(m_Host, request, 42, format, choice));
    }
    if (stream) resource.resolution = Resolution(width, height);
    resource.colorDepth = format ? choice.Image.BitsPerPixel : 0;
    AppendResource(request, offer, resource);
}
