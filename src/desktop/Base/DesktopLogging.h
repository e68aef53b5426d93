#pragma once
// How a desktop run logs: the server's three texts, writing "TesmarinMediaLog_<start>.txt"
// and "TesmarinMediaTranscoder_<start>.txt" in the logs folder.

#include <ctime>
#include <string>

#include "server/ServerLogging.h"

namespace tsm::desktop {

constexpr const char* kLogFilePrefix = "TesmarinMedia";

// "logSetting" 1 forces normal logging, 2 the expanded one; anything else follows
// the configuration's switch.
tsm::server::RunLogging ChooseRunLogging(int logSetting, bool configuredLogging);

std::string DesktopLogConfiguration(tsm::server::RunLogging logging, const std::string& logsFolder, std::time_t start);
void ConfigureDesktopLogging(tsm::server::RunLogging logging, const std::string& logsFolder, std::time_t start);

}  // namespace tsm::desktop
