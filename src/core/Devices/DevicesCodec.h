#pragma once
// A codec definition of the device file: what a renderer takes of one codec, and
// whether a transcode can produce it. Formats hold their own copies, so a copy is
// whole (lists included) and later changes to one never reach another.

#include <cstdint>
#include <string>
#include <vector>

class CDevicesCodec {
public:
    std::string id;
    std::string codec;  // as the media analysis and the encoder name it
    bool encode = false;
    int system = 0;              // 1 PAL, 2 NTSC, 3 JAPAN, 4 KOREA, 0 any
    std::vector<uint32_t> tags;  // four-character codes; empty takes any
    std::string TagDefault;
};

// The number lists of the codecs: empty allows any value, one value is an upper
// limit, two or more are the values allowed.
class CDevicesCodecVideo : public CDevicesCodec {
public:
    std::vector<int> Bitrate;
    std::vector<int> Framerate;  // frames per second times 1000
    int width = 0;
    int height = 0;
    int MaxBitsPerPixel = 24;
    int level = 0;
    int profile = 0;
    int BitrateMin = 0;
    int minlevel = 0;  // set only in the copies a format holds
    int BitrateDefault = 0;
};

class CDevicesCodecAudio : public CDevicesCodec {
public:
    std::vector<int> Bitrate;
    std::vector<int> Samplerate;
    std::vector<int> Channels;
};

class CDevicesCodecImage : public CDevicesCodec {
public:
    int width = 0;
    int height = 0;
    int MaxBitsPerPixel = 24;
    std::vector<int> PixelFormats;  // pixel-format numbers of the FFmpeg libraries
    int minwidth = 0;
    int minheight = 0;
    bool exact = false;
    uint32_t background = 0;
};
