#pragma once
// Log lines of the rendition code go to the program's main channel "TSMM" under
// the source file text "Transcoder"; the encoder runs log to their own channel.

#include "platform/runtime/Log.h"

namespace tsm::transcoder {
tsm::log::Logger* Logger();
}

#define TRANSCODER_LOG(level, function, ...) \
    TSM_LOG(::tsm::transcoder::Logger(), ::tsm::log::level, "Transcoder", function, __VA_ARGS__)
