#pragma once
// Queues what a transcode dialog chose: the file's earlier choices for the device
// are dropped, the choice becomes its ForcedFile row and a Transcoding row waits
// for the transcoders thread (an existing copy is made again). A copy of that path
// being made right now is left alone.
#include <functional>

#include "desktop/Transcode/TranscodeAudioImagePresenter.h"
#include "desktop/Transcode/TranscodeFilesPresenter.h"
#include "desktop/Transcode/TranscodeVideoChoice.h"

class CDBItemFile;
class CDevices;
class CThreadTranscoders;
class CDBDevice;
class CDBForcedFile;
class CDevicesFormat;
class CDevicesFormatChoice;

class CTranscodeQueue {
public:
    CTranscodeQueue() = delete;
    // True when a transcode was queued; false (logged) when the device, its format
    // or the output path cannot be found, or the path is being transcoded now.
    static bool QueueVideo(CDBItemFile& file, const CTranscodeVideoChoice& choice, CDevices& devices,
                           CThreadTranscoders* transcoders);
    // A music file (rendition kind 40) or a photo (42).
    static bool QueueAudioImage(CDBItemFile& file, const CTranscodeAudioImageChoice& choice, CDevices& devices,
                                CThreadTranscoders* transcoders);

    // Each file in the format the device's profile chooses for it, from a request
    // of its own (device, switches, file id): a file never inherits the container,
    // codecs or streams chosen for the one before. Skipped: native files unless
    // asked for, existing copies unless asked for, a path being made now.
    static void QueueFiles(const CTranscodeFilesChoice& choice, CDevices& devices, CThreadTranscoders* transcoders);

private:
    using FormatFinder = std::function<const CDevicesFormat*(const CDBDevice&, CDevicesFormatChoice&, CDBForcedFile&)>;
    static CDBForcedFile Request(const CDBItemFile& file, long long deviceID);
    static bool Queue(CDBItemFile& file, CDBForcedFile& forced, int kind, CDevices& devices,
                      CThreadTranscoders* transcoders, const FormatFinder& find);
};
