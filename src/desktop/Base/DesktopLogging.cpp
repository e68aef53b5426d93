/*
 * Turns the log setting into a logging mode and hands the server's logging functions the desktop's
 * file name prefix.
 */
#include "desktop/Base/DesktopLogging.h"

namespace tsm::desktop {

using tsm::server::RunLogging;

RunLogging ChooseRunLogging(int logSetting, bool configuredLogging) {
    // Setting 2 wins over the configuration; with setting 0 the configured switch alone decides
    // between normal and off.
    if (logSetting == 2) return RunLogging::kExpanded;
    if (logSetting == 1 || configuredLogging) return RunLogging::kNormal;
    return RunLogging::kOff;
}

std::string DesktopLogConfiguration(RunLogging logging, const std::string& logsFolder, std::time_t start) {
    return tsm::server::RunLogConfiguration(logging, logsFolder, start, kLogFilePrefix);
}

void ConfigureDesktopLogging(RunLogging logging, const std::string& logsFolder, std::time_t start) {
    tsm::server::ConfigureRunLogging(logging, logsFolder, start, kLogFilePrefix);
}

}  // namespace tsm::desktop
