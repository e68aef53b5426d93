#pragma once
// Every log line of the server program goes to the channel "TSMM" under the
// source text "TesmarinMediaServer", with the function text spelled out.

#include "platform/runtime/Log.h"

namespace tsm::server {
inline tsm::log::Logger* Logger() {
    static tsm::log::Logger* const logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}
}  // namespace tsm::server

#define SERVER_LOG(level, function, ...) \
    TSM_LOG(::tsm::server::Logger(), ::tsm::log::level, "TesmarinMediaServer", function, __VA_ARGS__)
