#pragma once
// The format chosen for one library file on one renderer: what the encoder must
// produce of each kind of stream, from which source streams, what may be copied
// unchanged, and which subtitle is burnt in or added. A plain value: it points at
// nothing, so a copy is independent of its original. Empty texts mean "no stream
// of that kind".

#include <string>

class CDevicesFormatChoiceVideo {
public:
    std::string Codec;
    std::string CodecID;  // codec id in the device file
    int Width = 0;        // 0 keeps the source size
    int Height = 0;
    int Bitrate = 0;  // bits per second; after the audio choice it includes the audio bitrate
    int BitsPerPixel = 0;
    int Framerate = 0;  // frames per second times 1000; 0 keeps the source rate
    int Level = 0;
    int Profile = 0;
    bool Copy = false;       // the source stream is copied unchanged
    long long StreamID = 0;  // FileStreams row of the source; -1 produces no video
    bool AudioSync = false;
    int AspectRatio = 0;  // forced display aspect code; 0 keeps it
    bool Upscale = false;
    int StreamIndex = -1;  // position of the source stream in its container
    std::string Tag;       // four-character codec tag to write
};

class CDevicesFormatChoiceAudio {
public:
    std::string Codec;
    std::string CodecID;
    int Bitrate = 0;
    int Samplerate = 0;
    int Channels = 0;
    bool Copy = false;
    long long StreamID = 0;  // -1 produces no audio
    int StreamIndex = -1;
};

class CDevicesFormatChoiceImage {
public:
    std::string Codec;
    std::string CodecID;
    int Width = 0;  // the codec's size limits
    int Height = 0;
    int BitsPerPixel = 0;
    int PixelFormat = -1;  // -1: none chosen
    int MinWidth = 0;
    int MinHeight = 0;
    bool Exact = false;  // the picture goes on a canvas of exactly Width x Height
    unsigned Background = 0;
};

class CDevicesFormatChoiceSubtitle {
public:
    // "libass" burns an external subtitle file, "embed" adds it as a stream,
    // "burn" burns an embedded picture subtitle; "" none.
    std::string Codec;
    long long ID = 0;  // Subtitles row of an external subtitle, FileStreams row of an embedded one
    int StreamIndex = -1;
};

class CDevicesFormatChoice {
public:
    CDevicesFormatChoiceVideo Video;
    CDevicesFormatChoiceAudio Audio;
    CDevicesFormatChoiceImage Image;
    CDevicesFormatChoiceSubtitle Subtitle;
};
