/*
 * Looks the channel up on the first call, then reuses the pointer.
 */
#include "core/Records/DBLog.h"

namespace tsm::db {
tsm::log::Logger* Logger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}
}  // namespace tsm::db
