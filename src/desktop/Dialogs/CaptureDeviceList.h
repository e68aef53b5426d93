#pragma once
// The capture devices of this computer as the captured-stream dialog lists them:
// V4L2 video capture nodes (/dev/video*, named by the driver's card name) and the
// ALSA PCMs that capture (/proc/asound/pcm, "hw:<card>,<device>"). The device
// text is what the capture inputs open and what the library stores.
#include <string>
#include <vector>

namespace tsm::dialogs {

struct CaptureDevice {
    std::string name;     // shown
    std::string device;   // stored: "/dev/video0", "hw:0,0"
    bool present = true;  // false: a stream's stored device that is not plugged in now
};

std::vector<CaptureDevice> ListVideoCaptureDevices(const std::string& devFolder = "/dev");
std::vector<CaptureDevice> ListAudioCaptureDevices(const std::string& pcmList = "/proc/asound/pcm");

}  // namespace tsm::dialogs
