/*
 * Fetches the logger from the log manager on the first call and returns that same pointer
 * afterwards.
 */
#include "core/Transcoder/TranscoderLog.h"

namespace tsm::transcoder {

tsm::log::Logger* Logger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}

}  // namespace tsm::transcoder
