#pragma once
// Every log line of the library scanning threads goes to the channel "TSMM" under
// the source file text "Library", with the function text spelled out by the caller.

#include "platform/runtime/Log.h"

namespace tsm::library {
tsm::log::Logger* Logger();
}

#define LIB_LOG(level, function, ...) \
    TSM_LOG(::tsm::library::Logger(), ::tsm::log::level, "Library", function, __VA_ARGS__)
