/*
 * Splits a captured stream's name into a video and an audio device and checks each against the
 * input format set for it in CFFmpegHelper. Parse does no checking, so Valid has to be called
 * before the names are used. A device node is looked up at the time of that call.
 */
#include "core/Transcoder/CaptureDevices.h"

#include <sys/stat.h>

#include <cctype>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Transcoder/TranscoderCommandLineParts.h"
#include "platform/runtime/StringUtil.h"

namespace {

bool IsDeviceNode(const std::string& path) {
    struct stat status;
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// "default", "hw:1,0", "plughw:CARD=Intel,DEV=0", "sysdefault:CARD=PCH".
bool IsAlsaName(const std::string& name) {
    // The first character must be a letter or digit, so a name that opens with '-' or ':' is
    // refused although both are allowed further on.
    if (name.empty() || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ':' && c != ',' && c != '=' && c != '.' &&
            c != '-')
            return false;
    return true;
}

bool Accepted(const std::string& device, const std::string& input) {
    if (tsm::str::EqualsNoCase(input, "video4linux2") || tsm::str::EqualsNoCase(input, "v4l2"))
        return IsDeviceNode(device);
    if (tsm::str::EqualsNoCase(input, "alsa")) return IsAlsaName(device);
    // Other inputs (the test sources of lavfi) take their own texts.
    return !device.empty();
}

}  // namespace

CCaptureDevices CCaptureDevices::Parse(const std::string& names) {
    CCaptureDevices devices;
    // "/dev/video0*hw:1" gives both devices, "*hw:1" an empty video name. Without a star, substr
    // takes the whole text as video and audio stays empty.
    const size_t star = names.find('*');
    devices.video = names.substr(0, star);
    if (star != std::string::npos) devices.audio = names.substr(star + 1);
    return devices;
}

bool CCaptureDevices::Valid() const {
    if (video.empty() && audio.empty()) return false;
    for (const auto& [device, input] : {std::pair{&video, &CFFmpegHelper::s_VideoCaptureFormat},
                                        std::pair{&audio, &CFFmpegHelper::s_AudioCaptureFormat}}) {
        // An empty device is skipped, since one of the two is enough.
        if (device->empty() || Accepted(*device, *input)) continue;
        TRANSCODER_LOG(SEVERE, "CTranscoder::GetFileInputPath", "Not a capture device for %s: %s", input->c_str(),
                       device->c_str());
        return false;
    }
    return true;
}
