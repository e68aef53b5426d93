#include "core/Transcoder/TranscodeCommandSource.h"

#include <mutex>

#include "core/Transcoder/Transcoder.h"

namespace {

std::mutex s_Lock;
CTranscodeCommandSource::Builder s_Builder;

// The transcoder's own builder. None is linked into this library yet, so no
// command line can be made and every encode ends as "nothing to run".
std::vector<std::string> OwnBuilder(CTranscoder&, CDBItemFile&, const std::string&, const CDBDevice&,
                                    CDevicesFormat&, CDevicesFormatChoice&, CDevices&) {
    return {};
}

}  // namespace

std::vector<std::string> CTranscodeCommandSource::Build(CTranscoder& transcoder, CDBItemFile& file,
                                                        const std::string& outputPath, const CDBDevice& device,
                                                        CDevicesFormat& format, CDevicesFormatChoice& choice,
                                                        CDevices& devices) {
    Builder builder;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        builder = s_Builder;
    }
    return builder ? builder(transcoder, file, outputPath, device, format, choice, devices)
                   : OwnBuilder(transcoder, file, outputPath, device, format, choice, devices);
}

void CTranscodeCommandSource::Set(Builder builder) {
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Builder = std::move(builder);
}
