/*
 * Chooses for each call between a process-wide replacement builder and the transcoder's own
 * BuildCommandLine; Set stores the replacement and Build copies it under the same mutex, so a
 * change reaches only calls that copy afterwards.
 */
#include "core/Transcoder/TranscodeCommandSource.h"

#include <mutex>

#include "core/Transcoder/Transcoder.h"

namespace {

std::mutex s_CommandSourceLock;
CTranscodeCommandSource::Builder s_Builder;

std::vector<std::string> OwnBuilder(CTranscoder& transcoder, CDBItemFile& file, const std::string& outputPath,
                                    const CDBDevice& device, CDevicesFormat& format, CDevicesFormatChoice& choice,
                                    CDevices& devices, std::string* subtitleFile) {
    return transcoder.BuildCommandLine(file, outputPath, device, format, choice, devices, subtitleFile);
}

}  // namespace

std::vector<std::string> CTranscodeCommandSource::Build(CTranscoder& transcoder, CDBItemFile& file,
                                                        const std::string& outputPath, const CDBDevice& device,
                                                        CDevicesFormat& format, CDevicesFormatChoice& choice,
                                                        CDevices& devices, std::string* subtitleFile) {
    // The lock covers just the copy. The builder itself runs after the release, so a slow one
    // holds up no other thread and one that calls Set does not deadlock.
    Builder builder;
    {
        std::lock_guard<std::mutex> guard(s_CommandSourceLock);
        builder = s_Builder;
    }
    // s_Builder starts out empty, so the transcoder's own builder runs until Set supplies another.
    return builder ? builder(transcoder, file, outputPath, device, format, choice, devices, subtitleFile)
                   : OwnBuilder(transcoder, file, outputPath, device, format, choice, devices, subtitleFile);
}

void CTranscodeCommandSource::Set(Builder builder) {
    std::lock_guard<std::mutex> guard(s_CommandSourceLock);
    s_Builder = std::move(builder);
}
