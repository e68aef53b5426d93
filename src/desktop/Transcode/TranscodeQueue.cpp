/*
 * Turns a finished dialog choice into a queued transcode. The two single-file entry points fill a
 * forced-file request, wrap the matching format search in a lambda and hand both to one shared
 * routine, which looks up the device, finds the format, works out the output path and only then
 * replaces the stored choice and queues. The batch entry point builds a small request per file
 * instead and leaves format and path to CDBFuncsTranscode. Nothing is kept between calls: the
 * working state is in locals and the lasting state in the database.
 */
#include "desktop/Transcode/TranscodeQueue.h"

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/DBFuncsTranscode.h"
#include "core/Transcoder/Transcoder.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Transcode/TranscodeTexts.h"

namespace {
constexpr const char* kTranscodeQueueSource = "CTranscodeQueue";
}  // namespace

// All three switches are fixed to true for a single file, whereas QueueFiles takes two of them
// from the dialog's choice.
CDBForcedFile CTranscodeQueue::Request(const CDBItemFile& file, long long deviceID) {
    CDBForcedFile forced;
    forced.FileID = file.ID;
    forced.DeviceID = deviceID;
    forced.QueueTranscode = true;
    forced.ForceTranscode = true;
    forced.OverwriteExisting = true;
    return forced;
}

bool CTranscodeQueue::QueueVideo(CDBItemFile& file, const CTranscodeVideoChoice& choice, CDevices& devices,
                                 CThreadTranscoders* transcoders) {
    CDBForcedFile forced = Request(file, choice.deviceID);
    // A choice that OnOK did not accept carries -1 and a default one 0, so both stop here before
    // any lookup.
    if (forced.DeviceID <= 0) return false;
    forced.ContainerID = choice.formatID;
    forced.VideoCodecID = choice.videoCodecID;
    forced.AudioCodecID = choice.audioCodecID;
    forced.SubtitleCodecID = choice.subtitleHandling;
    forced.IsRemuxing = choice.fullTranscoding;
    forced.AudioSync = choice.audioSync;
    forced.VideoIndex = choice.videoStream;
    forced.AudioIndex = choice.audioStream;
    // Row ids pass unchanged, so 57 stays 57, while the dialog's -1 for no subtitle becomes -2 in
    // the request.
    forced.SubtitleIndex = choice.subtitle < 0 ? -2 : choice.subtitle;
    forced.AspectRatio = choice.aspectRatio;
    forced.Upscale = choice.upscale;
    forced.FrameRate = choice.frameRate;
    return Queue(file, forced, kTranscodedVideo, devices, transcoders,
                 [&](const CDBDevice& device, CDevicesFormatChoice& formatChoice, CDBForcedFile& settings) {
                     // The lambda borrows `file` and `devices` by reference, which holds because
                     // Queue runs it before returning.
                     return devices.FindTranscodingFormatVideo(device, file, formatChoice, settings, false, false,
                                                               false);
                 });
}

bool CTranscodeQueue::QueueAudioImage(CDBItemFile& file, const CTranscodeAudioImageChoice& choice, CDevices& devices,
                                      CThreadTranscoders* transcoders) {
    CDBForcedFile forced = Request(file, choice.deviceID);
    if (forced.DeviceID <= 0) return false;
    forced.ContainerID = choice.formatID;
    // The dialog gives one codec id and the file's type decides which field takes it: VideoCodecID
    // for a photo, AudioCodecID for everything else.
    const bool photo = file.Type == kPhoto;
    (photo ? forced.VideoCodecID : forced.AudioCodecID) = choice.codecID;
    return Queue(file, forced, photo ? kTranscodedPhoto : kTranscodedMusic, devices, transcoders,
                 [&](const CDBDevice& device, CDevicesFormatChoice& formatChoice, CDBForcedFile& settings) {
                     return photo
                                ? devices.FindTranscodingFormatImage(device, file, formatChoice, false, settings, false)
                                : devices.FindTranscodingFormatAudio(device, file, formatChoice, settings, false);
                 });
}

// Every check that can refuse comes before the first database change, so a refused request leaves
// the file's earlier choices as they were.
bool CTranscodeQueue::Queue(CDBItemFile& file, CDBForcedFile& forced, int kind, CDevices& devices,
                            CThreadTranscoders* transcoders, const FormatFinder& find) {
    const char* function = "CTranscodeQueue::Queue";
    std::unique_ptr<CDBDevice> device = devices.GetDeviceDB(forced.DeviceID);
    if (!device) {
        DESKTOP_LOG(WARNING, kTranscodeQueueSource, function, "Device %lld not found, nothing queued", forced.DeviceID);
        return false;
    }
    CDevicesFormatChoice formatChoice;
    // `find` takes `forced` by non-const reference and the same object goes into both GetFilePath
    // calls, so anything the search changes in it carries over.
    const CDevicesFormat* format = find(*device, formatChoice, forced);
    if (!format) {
        DESKTOP_LOG(WARNING, kTranscodeQueueSource, function, "No format for file %lld on device %lld, nothing queued",
                    file.ID, forced.DeviceID);
        return false;
    }
    CTranscoder transcoder(false, transcoders);
    // With the flag before `forced` false, this call serves to learn the path that the check below
    // looks up.
    const std::string path = transcoder.GetFilePath(file, kind, *device, devices, format, formatChoice, false, forced);
    if (path.empty()) {
        DESKTOP_LOG(WARNING, kTranscodeQueueSource, function, "No transcoding path for file %lld, nothing queued",
                    file.ID);
        return false;
    }
    // Without a helper the check is skipped and queueing goes on.
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (helper && helper->GetTranscodingID(path) > 0) {
        DESKTOP_LOG(INFO, kTranscodeQueueSource, function, "Already being transcoded, nothing queued: %s",
                    path.c_str());
        return false;
    }
    CDB* db = CDB::GetDB(false);
    if (db->HasForcedFile(file.ID, forced.DeviceID, false)) db->DeleteForcedFiles(file.ID, forced.DeviceID, false);
    // The same call with the flag set comes last, once the old rows for this file and device are
    // gone.
    transcoder.GetFilePath(file, kind, *device, devices, format, formatChoice, true, forced);
    return true;
}

void CTranscodeQueue::QueueFiles(const CTranscodeFilesChoice& choice, CDevices& devices,
                                 CThreadTranscoders* transcoders) {
    std::unique_ptr<CDBDevice> device = choice.deviceID > 0 ? devices.GetDeviceDB(choice.deviceID) : nullptr;
    CDB* db = CDB::GetDB(false);
    if (!device || !db) {
        DESKTOP_LOG(WARNING, kTranscodeQueueSource, "CTranscodeQueue::QueueFiles",
                    "Device %lld not found, nothing queued", choice.deviceID);
        return;
    }
    CTranscoder transcoder(false, transcoders);
    for (long long fileID : choice.fileIDs) {
        // Ids of 0 or below are passed over and the rest of the batch still runs.
        if (fileID <= 0) continue;
        CDBForcedFile request;
        request.DeviceID = choice.deviceID;
        request.QueueTranscode = true;
        request.ForceTranscode = choice.transcodeNative;
        request.OverwriteExisting = choice.overwriteExisting;
        CDBFuncsTranscode::TranscodeFile(fileID, *device, request, *db, transcoder, devices);
    }
}
