#pragma once
// Every log line of the device model goes to the channel "TSMM" under the source
// file text "Devices", with the function text spelled out by the caller.

#include "platform/runtime/Log.h"

namespace tsm::devices {
tsm::log::Logger* Logger();
}

#define DEVICES_LOG(level, function, ...) \
    TSM_LOG(::tsm::devices::Logger(), ::tsm::log::level, "Devices", function, __VA_ARGS__)
