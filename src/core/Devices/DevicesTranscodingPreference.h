#pragma once
// Which format of its definition a source container is transcoded into.

#include <string>

class CDevicesTranscodingPreference {
public:
    std::string from;    // source container, compared without regard to case
    std::string to;      // id of a format of the same definition
    bool force = false;  // re-encode every stream instead of copying those that fit
    int channels = 0;    // audio files with this many channels only; 0 for any
};
