// Encoded renditions (video and audio): the run decision, the placeholder, the
// Transcoding row that claims the output, and the start of the encoder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "core/Database/Helper/DBHelper.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormat.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBTranscodeTaskState.h"
#include "core/Transcoder/TranscodeCommandSource.h"
#include "core/Transcoder/TranscodeOutputLock.h"
#include "core/Transcoder/TranscodeStarter.h"
#include "core/Transcoder/Transcoder.h"
#include "core/Transcoder/TranscoderLog.h"
#include "core/Transcoder/TranscodingRow.h"

namespace {

bool Exists(const std::string& path) {
    bool exists = false;
    CDBFuncsItemTypes::GetFileSize(path, exists);
    return exists;
}

// Deletes a temporary file when it goes out of scope, unless it was handed on.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_Path(std::move(path)) {}
    ~TemporaryFile() {
        if (!m_Path.empty()) ::unlink(m_Path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    std::string Release() { return std::exchange(m_Path, std::string()); }

private:
    std::string m_Path;
};

bool InProgress(int status) {
    return status == TranscodeTaskState::kQueued || status == TranscodeTaskState::kStarting ||
           status == TranscodeTaskState::kRunning;
}

// An empty file the serving side can open before the encoder has written
// anything. Readable by the group (the other program), by nobody else; never
// through a link planted under the name.
void CreatePlaceholder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (fd < 0) return;
    ::fchmod(fd, 0640);
    ::close(fd);
}

CDBTranscoding MakeRow(bool video, bool server, const CDBItemFile& file, const std::string& path,
                       const CDBDevice& device, const CDevicesFormat& format, const CDevicesFormatChoice& choice,
                       const CDBForcedFile& settings) {
    CDBTranscoding row = NewTranscodingRow(server, file, device, path, settings.QueueTranscode);
    row.ContainerID = format.id;
    row.ContainerName = format.format;
    row.VideoCodecID = choice.Video.CodecID;
    row.VideoCodecName = choice.Video.Codec;
    row.VideoStreamID = settings.VideoIndex;
    row.AudioCodecID = choice.Audio.CodecID;
    row.AudioCodecName = choice.Audio.Codec;
    row.AudioStreamID = settings.AudioIndex;
    if (video) row.SubtitleCodecName = choice.Subtitle.Codec;
    row.SubtitleStreamID = settings.SubtitleIndex;
    row.IsRemuxing = video ? choice.Video.Copy : choice.Audio.Copy;
    row.AudioSync = settings.AudioSync;
    row.OverwriteExisting = settings.OverwriteExisting;
    row.FrameRate = settings.FrameRate;
    row.DeviceSystem = settings.DeviceSystem;
    if (video) {
        row.AspectRatio = settings.AspectRatio;
        row.Upscale = settings.Upscale;
    }
    return row;
}

}  // namespace

std::string CTranscoder::GetPathVideo(CDBItemFile& file, const std::string& path, const CDBDevice& device,
                                      CDevices& devices, long long transcodingID, CDBForcedFile& settings) {
    CTranscodeOutputLock output(path);
    return GetPathMedia(true, file, path, device, devices, transcodingID, settings, output);
}

std::string CTranscoder::GetPathAudio(CDBItemFile& file, const std::string& path, const CDBDevice& device,
                                      CDevices& devices, long long transcodingID, CDBForcedFile& settings) {
    CTranscodeOutputLock output(path);
    return GetPathMedia(false, file, path, device, devices, transcodingID, settings, output);
}

std::string CTranscoder::GetPathMedia(bool video, CDBItemFile& file, const std::string& path, const CDBDevice& device,
                                      CDevices& devices, long long transcodingID, CDBForcedFile& settings,
                                      CTranscodeOutputLock& output) {
    const char* const function = video ? "CTranscoder::GetPathVideo" : "CTranscoder::GetPathAudio";
    if (video && settings.ContainerID.empty()) {
        settings.AspectRatio = device.TranscodingAspectRatio;
        settings.Upscale = device.TranscodingUpscale;
    }
    CDevicesFormatChoice choice;
    CDevicesFormat* format =
        video ? devices.FindTranscodingFormatVideo(device, file, choice, settings, false, m_bServer, false)
              : devices.FindTranscodingFormatAudio(device, file, choice, settings, false);
    if (!format) {
        TRANSCODER_LOG(SEVERE, function, "Format not found in the device definition!");
        return {};
    }
    std::string subtitleFile;
    const std::vector<std::string> commandLine =
        CTranscodeCommandSource::Build(*this, file, path, device, *format, choice, devices, &subtitleFile);
    // A line that is not started here leaves no temporary subtitle behind; a
    // queued transcode builds its own line when it runs.
    TemporaryFile subtitle(subtitleFile);
    if (commandLine.empty()) return {};

    CDBHelper* helper = CDBHelper::GetDB(m_bServer);
    if (!helper) return {};
    bool run = true;
    if (transcodingID > 0) {
        const bool outputExists = Exists(helper->GetTranscodingPath(transcodingID));
        std::unique_ptr<CDBTranscoding> row;
        helper->GetTranscoding(transcodingID, row);
        if (outputExists || (row && InProgress(row->Status))) run = false;
        // A queued request would otherwise leave an ended row whose output is gone
        // as it is, and nothing would ever make the rendition: queue it anew.
        if (run && settings.QueueTranscode && row &&
            (row->Status == TranscodeTaskState::kDone || row->Status == TranscodeTaskState::kFailed)) {
            helper->DeleteTranscoding(transcodingID);
            transcodingID = 0;
        }
    }
    if (!run) {
        output.Unlock();
        TRANSCODER_LOG(INFO, function, "Transcoding file already exists: %s", path.c_str());
        WaitForFile(path, device);
        return path;
    }

    std::shared_ptr<CTranscodeStarter> starter = settings.QueueTranscode ? nullptr : CTranscodeStarter::Get();
    if (!settings.QueueTranscode && !starter) {
        // Nothing in this program runs encoders: the transcoders thread takes it from the queue.
        TRANSCODER_LOG(WARNING, function, "No transcoder thread to start, queueing: %s", path.c_str());
        settings.QueueTranscode = true;
    }
    if (!settings.QueueTranscode) CreatePlaceholder(path);
    if (transcodingID < 1) {
        const CDBTranscoding row = MakeRow(video, m_bServer, file, path, device, *format, choice, settings);
        // The unique index on the path makes the insert fail when another program
        // has claimed the output meanwhile: that program produces it.
        if (helper->GetTranscodingID(path) > 0 || (transcodingID = helper->AddTranscoding(row)) < 1)
            settings.QueueTranscode = true;
    }
    output.Unlock();
    if (settings.QueueTranscode) return path;

    // The transcode knows which forced format to forget when it fails.
    CDBForcedFile started = settings;
    if (started.ContainerID.empty()) FillSettings(started, file, device, *format, choice);
    starter->Start(CTranscodeStart{m_bServer, commandLine, transcodingID, m_pTranscoders, started, subtitle.Release()});
    WaitForFile(path, device);
    return path;
}
