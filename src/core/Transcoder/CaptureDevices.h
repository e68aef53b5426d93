#pragma once
// The capture devices of a captured stream, as its library entry names them:
// the video device, "*" and the audio device ("*audio" without video). Only
// what the capture inputs can take is accepted: a video device node for the
// v4l2 input and an ALSA device name for the ALSA input.

#include <string>

class CCaptureDevices {
public:
    static CCaptureDevices Parse(const std::string& names);

    // At least one device, and each one of the form its input takes.
    bool Valid() const;

    std::string video;
    std::string audio;
};
