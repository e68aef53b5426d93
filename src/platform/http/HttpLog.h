#pragma once
// The HTTP layer's log lines all go to the channel "neptune".

#include "platform/runtime/Log.h"

namespace tsm::http {
inline tsm::log::Logger* Logger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("neptune");
    return logger;
}
}  // namespace tsm::http
