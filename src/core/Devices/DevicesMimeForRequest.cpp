// The MIME type a requested resource is sent with: that of the format the
// resource kind is served in for this renderer.
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Devices/DevicesLog.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Tick.h"

// Runs the search that belongs to the resource kind over the renderer's definition and answers
// with the MIME type of the format it returns. If there is no format, or its type is empty, the
// type of the file's container stands in, and an empty string comes back when that is empty too.
// The streams and the choice filled on the way are dropped here, but `file` and `forced` are the
// caller's own: the native video search can write a burn-in decision and a masked profile into
// them.
std::string CDevices::GetMimeForRequest(const CDBDevice& device, CDBItemFile& file, int kind, CDBForcedFile& forced,
                                        bool serverFlag) const {
    static const char* const kMethod = "CDevices::GetMimeForRequest";
    const long long start = tsm::GetTickCount64();
    CDevicesFormatChoice choice;
    CDBStream* video = nullptr;
    CDBStream* audio = nullptr;
    const CDevicesFormat* format = nullptr;
    switch (kind) {
        // Both kinds run the full native search: with `videoOnly` false, a file with audio needs a
        // matching audio codec too.
        case 11:
        case 60:
            format = FindNativeFormatVideo(device, file, video, audio, choice, false, forced, serverFlag);
            break;
        case 41:
            format = FindTranscodingFormatVideo(device, file, choice, forced, false, serverFlag, false);
            break;
        case 10:
            format = FindNativeFormatAudio(device, file, audio, choice, forced);
            break;
        case 40:
            format = FindTranscodingFormatAudio(device, file, choice, forced, false);
            break;
        case 12:
            format = FindNativeFormatImage(device, file, video, choice);
            break;
        case 42:
            format = FindTranscodingFormatImage(device, file, choice, false, forced, false);
            break;
        case 13:
            format = FindTranscodingFormatImage(device, file, choice, true, forced, false);
            break;
        default:
            DEVICES_LOG(SEVERE, kMethod, "Unknown file type: %d", kind);
            break;
    }
    std::string mime = format ? format->mime : std::string();
    if (mime.empty()) {
        mime = GetMime(file.Container);
        if (mime.empty()) DEVICES_LOG(SEVERE, kMethod, "Could not find a correct mime type from the device definiton!");
    }
    DEVICES_LOG(FINEST, kMethod, "Mime type found in %lld ms", tsm::GetTickCount64() - start);
    return mime;
}
