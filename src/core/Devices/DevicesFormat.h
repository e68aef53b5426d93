#pragma once
// One container a renderer takes files of one kind in, natively or as a
// transcode's target, with the codecs it allows there.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/Devices/DevicesCodec.h"

class CDevicesFormat {
public:
    std::string id;
    std::string format;  // container name as the encoder and the media analysis name it
    std::string mime;
    std::array<std::string, 5> dlna;  // the n-th belongs to the n-th video system of the definition
    bool encode = false;
    bool Default = false;
    std::string special;  // "thumbnail" makes it the definition's thumbnail format
    int flags = 0;
    std::string dlnaflags;
    std::string exclude;
    bool dynsize = false;
    std::vector<std::unique_ptr<CDevicesCodecVideo>> VideoCodecs;
    std::vector<std::unique_ptr<CDevicesCodecAudio>> AudioCodecs;
    std::vector<std::unique_ptr<CDevicesCodecImage>> ImageCodecs;
};
