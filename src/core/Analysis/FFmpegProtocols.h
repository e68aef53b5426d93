#pragma once
// Which protocols an input of FFmpeg may use, chosen by where its name came from.
#include <string>

class CFFmpegProtocols {
public:
    // A URL names its scheme; everything else is a path on disk.
    static bool IsURL(const std::string& path) {
        const size_t scheme = path.find("://");
        return path[0] != '/' && scheme != std::string::npos && scheme > 0;
    }
    // The protocols a URL given by the user of the desktop program may use.
    static constexpr const char* kUser = "file,http,https,tcp,tls,udp,rtp,rtsp,hls,crypto";
    // The same without file: for URLs that come from the network, and for the
    // online addresses of the library, which a downloaded playlist may have given.
    static constexpr const char* kNetwork = "http,https,tcp,tls,udp,rtp,rtsp,rtmp,mmsh,mmst,hls,crypto";
};
