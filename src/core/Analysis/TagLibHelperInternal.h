#pragma once
// What the tag reader's source files share: the log channel and TagLib's text
// conversion.

#include <taglib/tstring.h>

#include <string>

#include "platform/runtime/Log.h"

namespace tsm::taglib {

inline tsm::log::Logger* Logger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}

inline std::string ToUtf8(const TagLib::String& text) { return text.to8Bit(true); }

}  // namespace tsm::taglib

#define TAGLIB_LOG(level, method, ...) TSM_LOG(::tsm::taglib::Logger(), level, "TagLibHelper", method, __VA_ARGS__)
