#pragma once
// The UPnP layer's log lines all go to the channel "platinum".

#include "platform/runtime/Log.h"

namespace tsm::upnp {
inline tsm::log::Logger* Logger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("platinum");
    return logger;
}
}  // namespace tsm::upnp
