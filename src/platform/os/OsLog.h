#pragma once
// The system layer's log lines go to the program's own channel "TSMM".

#include "platform/runtime/Log.h"

namespace tsm::os {
inline tsm::log::Logger* Logger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}
}  // namespace tsm::os
