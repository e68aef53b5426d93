#pragma once
// The external encoder as the device file describes it: its command template and
// the names it uses for the codecs, containers and extra parameters.

#include <string>
#include <unordered_map>

class CDevicesTranscoder {
public:
    std::string ID;  // "ffmpeg"
    // ?EXEPATH, ?INPATH, ?PARAMS, ?OUTPATH and optionally ?ADDPARAMS stand for the parts filled in.
    std::string Command;
    bool Default = false;
    std::unordered_map<std::string, std::string> Codec;       // codec name -> encoder's codec
    std::unordered_map<std::string, std::string> Format;      // container name -> encoder's output format
    std::unordered_map<std::string, std::string> Additional;  // codec definition id -> extra parameters
};
