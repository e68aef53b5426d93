/*
 * Finds the format a device needs for a file and has CTranscoder prepare the rendition under that
 * format. GetFilePath is called twice: first with its start argument false, to learn the path,
 * then with true once the checks on the queue and the disk let it through. Both calls must get the
 * same format, choice and request, or the path that was checked would not be the one that is
 * started.
 */
#include "core/Transcoder/DBFuncsTranscode.h"

#include <memory>
#include <string>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "platform/runtime/PathUtil.h"

namespace {

constexpr int kThumbnail = 13;

bool IsQueued(const CTranscoder& transcoder, const std::string& path) {
    // Without a helper the path counts as not queued, as it does when the id found is 0 or less.
    CDBHelper* helper = CDBHelper::GetDB(transcoder.IsServer());
    return helper && helper->GetTranscodingID(path) > 0;
}

void LoadAndRun(long long fileID, CDBForcedFile& request, CDB& db,
                void (*run)(CDBItemFile&, const CDBDevice&, CDBForcedFile&, CTranscoder&, CDevices&),
                const CDBDevice& device, CTranscoder& transcoder, CDevices& devices) {
    // The id is written even when the device check then ends the call, so the caller's request is
    // changed either way. The loaded file lives only until run returns.
    request.FileID = fileID;
    if (request.DeviceID <= 0) return;
    std::unique_ptr<CDBItemFile> file;
    if (db.GetItemFile(fileID, file) && file) run(*file, device, request, transcoder, devices);
}

}  // namespace

void CDBFuncsTranscode::TranscodeFile(long long fileID, const CDBDevice& device, CDBForcedFile& request, CDB& db,
                                      CTranscoder& transcoder, CDevices& devices) {
    LoadAndRun(fileID, request, db, &TranscodeItemFile, device, transcoder, devices);
}

void CDBFuncsTranscode::TranscodeImage(long long fileID, const CDBDevice& device, CDBForcedFile& request, CDB& db,
                                       CTranscoder& transcoder, CDevices& devices) {
    LoadAndRun(fileID, request, db, &TranscodeItemImage, device, transcoder, devices);
}

void CDBFuncsTranscode::TranscodeItemFile(CDBItemFile& file, const CDBDevice& device, CDBForcedFile& request,
                                          CTranscoder& transcoder, CDevices& devices) {
    CDevicesFormatChoice choice;
    const bool server = transcoder.IsServer();
    // With ForceTranscode set, the native lookups below are skipped, so a file the device could
    // play as it is gets converted all the same.
    const bool native = !request.ForceTranscode;
    CDBStream* videoStream = nullptr;
    CDBStream* audioStream = nullptr;
    CDevicesFormat* format = nullptr;
    int kind = 0;
    switch (file.Type) {
        case kMusic:
            kind = 40;
            // A native format ends the work here: the device takes the file itself and no
            // rendition is needed.
            if (native && devices.FindNativeFormatAudio(device, file, audioStream, choice, request)) return;
            format = devices.FindTranscodingFormatAudio(device, file, choice, request, false);
            break;
        case kVideo:
            kind = 41;
            if (native &&
                devices.FindNativeFormatVideo(device, file, videoStream, audioStream, choice, false, request, server))
                return;
            format = devices.FindTranscodingFormatVideo(device, file, choice, request, false, server, false);
            break;
        case kPhoto:
            kind = 42;
            if (native && devices.FindNativeFormatImage(device, file, videoStream, choice)) return;
            format = devices.FindTranscodingFormatImage(device, file, choice, false, request, false);
            break;
        default:
            return;
    }
    if (!format) return;
    const std::string path = transcoder.GetFilePath(file, kind, device, devices, format, choice, false, request);
    // The queue is checked before the disk, so OverwriteExisting cannot start a second run for a
    // path that already has a transcoding row.
    if (path.empty() || IsQueued(transcoder, path)) return;
    // Only an existing regular file holds the start back, and OverwriteExisting lifts that.
    if (tsm::path::IsRegularFile(path) && !request.OverwriteExisting) return;
    transcoder.GetFilePath(file, kind, device, devices, format, choice, true, request);
}

void CDBFuncsTranscode::TranscodeItemImage(CDBItemFile& file, const CDBDevice& device, CDBForcedFile& request,
                                           CTranscoder& transcoder, CDevices& devices) {
    CDevicesFormatChoice choice;
    // No native lookup comes first: a thumbnail is made even for an image the device can show
    // itself.
    CDevicesFormat* format = devices.FindTranscodingFormatImage(device, file, choice, true, request, false);
    if (!format) return;
    const std::string path = transcoder.GetFilePath(file, kThumbnail, device, devices, format, choice, false, request);
    // An existing thumbnail is kept whatever OverwriteExisting says, unlike the full rendition
    // above.
    if (path.empty() || IsQueued(transcoder, path) || tsm::path::IsRegularFile(path)) return;
    transcoder.GetFilePath(file, kThumbnail, device, devices, format, choice, true, request);
}
