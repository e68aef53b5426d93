#pragma once
// Log lines of the online metadata code: the channel "TSMM", with the source
// text and the function text given by the caller.

#include "platform/runtime/Log.h"

namespace tsm::online {
inline tsm::log::Logger* Logger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}
// The source text of the metadata helpers' lines, whichever service they ask.
inline constexpr const char* kMetadataHelperSource = "OnlineMetadataHelper";
}  // namespace tsm::online

#define ONLINE_LOG(level, source, function, ...) \
    TSM_LOG(::tsm::online::Logger(), ::tsm::log::level, source, function, __VA_ARGS__)
