#pragma once
// What the Transcode File dialog for video chose, read by the queueing after OK.
#include <string>

struct CTranscodeVideoChoice {
    long long deviceID = 0;
    std::string formatID;
    std::string videoCodecID;
    std::string audioCodecID;
    std::string subtitleHandling;  // "copy", "burn", "drop", "libass" or "embed"
    bool fullTranscoding = false;
    bool audioSync = false;
    long long videoStream = 0;  // FileStreams row id; -1 when no video is taken
    long long audioStream = 0;
    long long subtitle = 0;  // a stream row or Subtitles row id; -1 none
    int aspectRatio = 0;
    bool upscale = false;
    int frameRate = 0;  // frames per second times 1000; 0 keeps the file's
};
