#pragma once
// Every log line of the FFmpeg helper goes to the channel "TSMM" under the source
// file text "FFmpegHelper", with the function text spelled out by the caller.

#include "platform/runtime/Log.h"

namespace tsm::analysis {
inline tsm::log::Logger* FFmpegLogger() {
    static tsm::log::Logger* const logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}
}  // namespace tsm::analysis

#define FFMPEG_LOG(level, function, ...) \
    TSM_LOG(::tsm::analysis::FFmpegLogger(), ::tsm::log::level, "FFmpegHelper", function, __VA_ARGS__)
