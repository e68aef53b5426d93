#include "core/Transcoder/Transcoder.h"

#include <chrono>
#include <mutex>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormat.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/TranscodeOutputLock.h"
#include "core/Transcoder/TranscoderLog.h"
#include "platform/os/DataFolder.h"
#include "platform/runtime/ThreadExitObject.h"

namespace {

const char* const kGetFilePath = "CTranscoder::GetFilePath";

// Two requests of this process must not both find no ForcedFile row and both add one.
std::mutex s_ForcedFileLock;

const char* RenditionExtension(int kind) {
    switch (kind) {
        case 41:
            return "tsmv";
        case 40:
            return "tsma";
        case 42:
            return "tsmi";
        case 13:
            return "tsmt";
        default:
            return "tsm";
    }
}

bool IsEncoded(int kind) { return kind == 41 || kind == 40; }

// A listing asks for the transcoding folder once per transcoded resource. The
// thread keeps the setting it read for a second (either program may change it),
// or until the databases are opened elsewhere.
std::string ListingTranscodingFolder(bool server) {
    struct Copy {
        std::string folder;
        std::string databases;
        std::chrono::steady_clock::time_point read;
        bool valid = false;
    };
    // Under a pthread key: a thread_local with a destructor would make a new
    // thread's first listing wait for any library load under way.
    static tsm::ThreadExitObject<Copy> s_Copies;
    Copy& copy = s_Copies.Get();
    const auto now = std::chrono::steady_clock::now();
    if (!copy.valid || copy.databases != CDBBase::s_PathToDBs || now - copy.read >= std::chrono::seconds(1)) {
        CDBConfig* config = CDBConfig::GetDB(server, false);
        copy.folder = config ? config->GetPathToTranscoding() : std::string();
        copy.databases = CDBBase::s_PathToDBs;
        copy.read = now;
        copy.valid = true;
    }
    return copy.folder;
}

}  // namespace

void CTranscoder::FillSettings(CDBForcedFile& settings, const CDBItemFile& file, const CDBDevice& device,
                               const CDevicesFormat& format, const CDevicesFormatChoice& choice) {
    settings.FileID = file.ID;
    settings.DeviceID = device.ID;
    settings.ContainerID = format.id;
    settings.VideoCodecID = choice.Video.CodecID;
    settings.VideoIndex = choice.Video.StreamID;
    settings.AudioCodecID = choice.Audio.CodecID;
    settings.AudioIndex = choice.Audio.StreamID;
    settings.SubtitleCodecID = choice.Subtitle.Codec;
    settings.SubtitleIndex = choice.Subtitle.ID;
}

std::string CTranscoder::GetFileName(const CDBItemFile& file, int kind) {
    return std::to_string(file.ID) + "-" + std::to_string(kind) + "." + RenditionExtension(kind);
}

std::string CTranscoder::GetRenditionFolder(const CDBItemFile& file, int kind, const CDBDevice& device,
                                            const CDevicesFormat* format, const CDevicesFormatChoice& choice,
                                            bool listing) {
    std::string folder;
    if (listing) {
        folder = ListingTranscodingFolder(m_bServer);
    } else if (CDBConfig* config = CDBConfig::GetDB(m_bServer, false)) {
        folder = config->GetPathToTranscoding();
    }
    // Without a transcoding folder the path would name a file in the working folder.
    if (folder.empty()) return {};
    std::string subfolder = CDevices::GetFolderName(device, file, kind, format, choice, m_bServer);
    if (subfolder.empty()) {
        TRANSCODER_LOG(SEVERE, kGetFilePath, "Failed to find transcoding folder name for item %lld, type %d", file.ID,
                       kind);
        subfolder = "Failed";
    }
    return folder + subfolder;
}

std::string CTranscoder::GetListingPath(const CDBItemFile& file, int kind, const CDBDevice& device,
                                        const CDevicesFormat* format, const CDevicesFormatChoice& choice) {
    const std::string folder = GetRenditionFolder(file, kind, device, format, choice, true);
    return folder.empty() ? folder : folder + "/" + GetFileName(file, kind);
}

std::string CTranscoder::GetFilePath(CDBItemFile& file, int kind, const CDBDevice& device, CDevices& devices,
                                     const CDevicesFormat* format, const CDevicesFormatChoice& choice, bool start,
                                     CDBForcedFile& settings) {
    const std::string folder = GetRenditionFolder(file, kind, device, format, choice, false);
    if (folder.empty()) return {};
    int error = 0;
    if (!tsm::os::CreateFolderLevels(folder, &error))
        TRANSCODER_LOG(SEVERE, kGetFilePath, "SHCreateDirectoryEx failed: %s - %ld", folder.c_str(),
                       static_cast<long>(error));
    const std::string path = folder + "/" + GetFileName(file, kind);
    TRANSCODER_LOG(INFO, kGetFilePath, "Checking for existence: %s", path.c_str());

    // Held from the row lookup until this request has claimed the output or found
    // it claimed, so a second request of this process sees the first one's row.
    CTranscodeOutputLock output(path);
    long long transcodingID = 0;
    if (IsEncoded(kind)) {
        CDBHelper* helper = CDBHelper::GetDB(m_bServer);
        transcodingID = helper ? helper->GetTranscodingID(path) : 0;
        if (transcodingID > 0)
            TRANSCODER_LOG(INFO, kGetFilePath, "File is currently being transcoded (%lld): %s", transcodingID,
                           path.c_str());
    }
    if (!start) return path;

    bool exists = false;
    CDBFuncsItemTypes::GetFileSize(path, exists);
    if (exists && !settings.OverwriteExisting) {
        output.Unlock();
        if (transcodingID > 0) WaitForFile(path, device);
        return path;
    }

    std::string result = path;
    switch (kind) {
        case 41:
        case 40:
            result = GetPathMedia(kind == 41, file, path, device, devices, transcodingID, settings, output);
            break;
        case 42:
        case 13: {
            // Held while converting: a second request then finds the finished picture.
            CDBForcedFile copy = settings;
            result = GetPathPicture(kind == 13, file, path, device, devices, copy);
            break;
        }
        default:
            break;
    }
    output.Unlock();

    // Without an output format there is nothing to record as this file's format.
    if (!format) return result;
    if (settings.ContainerID.empty()) FillSettings(settings, file, device, *format, choice);
    if (kind != 13) {
        CDB* db = CDB::GetDB(m_bServer);
        std::lock_guard<std::mutex> guard(s_ForcedFileLock);
        if (db && !db->HasForcedFile(settings.FileID, settings.DeviceID, false)) db->AddForcedFile(settings);
    }
    return result;
}
