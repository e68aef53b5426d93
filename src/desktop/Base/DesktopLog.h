#pragma once
// The desktop program logs to the channel "TSMM" under the source text of each
// file, with the function text spelled out.

#include "platform/runtime/Log.h"

namespace tsm::desktop {
inline tsm::log::Logger* Logger() {
    static tsm::log::Logger* const logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}
}  // namespace tsm::desktop

#define DESKTOP_LOG(level, source, function, ...) \
    TSM_LOG(::tsm::desktop::Logger(), ::tsm::log::level, source, function, __VA_ARGS__)
