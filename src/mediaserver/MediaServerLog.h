#pragma once
// Every log line of the media-server device goes to the program's main channel
// "TSMM" under the source text "MediaServer".

#include "platform/runtime/Log.h"

namespace tsm::mediaserver {
tsm::log::Logger* Logger();
}

#define MEDIASERVER_LOG(level, function, ...) \
    TSM_LOG(::tsm::mediaserver::Logger(), ::tsm::log::level, "MediaServer", function, __VA_ARGS__)
