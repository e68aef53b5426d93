/*
 * Looks the logger up on first use and keeps the pointer.
 */
#include "core/Library/Intake/LibraryLog.h"

namespace tsm::library {
tsm::log::Logger* Logger() {
    static tsm::log::Logger* const logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}
}  // namespace tsm::library
