#pragma once
// Every log line of the database code goes to the channel "TSMM" under the source
// file text "Database", with the function text spelled out by the caller.

#include "platform/runtime/Log.h"

namespace tsm::db {
tsm::log::Logger* Logger();
}

#define DB_LOG(level, function, ...) TSM_LOG(::tsm::db::Logger(), ::tsm::log::level, "Database", function, __VA_ARGS__)
