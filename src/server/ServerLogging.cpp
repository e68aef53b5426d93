/*
 * Builds the property-list text for a run's logging and applies it to the log manager.
 * RunLogConfiguration joins levels and handlers, puts in the program name, then fills the
 * file-name slots and appends the limits; ConfigureRunLogging resets the manager before applying
 * the result. The banners go through the same logger, so they are subject to the configuration in
 * force when they are called.
 */
#include "server/ServerLogging.h"

#include <cstring>

#include "platform/os/ServiceNotify.h"
#include "server/ServerLog.h"

namespace tsm::server {

namespace {

constexpr const char* kProgramSlot = "@PROGRAM@";
constexpr const char* kLoggingOff = "plist:.level=OFF;.handlers=ConsoleHandler;.ConsoleHandler.filter=25;";

// Normal and expanded logging differ only in their levels; the handlers and files are the same.
constexpr const char* kLevelsNormal =
    "plist:.level=WARNING;TSMM.level=FINE;Transcoder.level=FINEST;platinum.level=INFO;neptune.level=WARNING;";
constexpr const char* kLevelsExpanded =
    "plist:.level=ALL;TSMM.level=ALL;Transcoder.level=FINEST;platinum.level=ALL;neptune.level=ALL;";
constexpr const char* kConsoleHandlers = ".handlers=ConsoleHandler;";
// The %s slots come in pairs, folder first and start time second, and are filled by position
// alone: a new file name must keep that order. TSMM, platinum and neptune name the same file,
// Transcoder its own.
constexpr const char* kFileHandlers =
    "TSMM.handlers=FileHandler;Transcoder.handlers=FileHandler;platinum.handlers="
    "FileHandler;neptune.handlers=FileHandler;.FileHandler.flush=1;TSMM.FileHandler.flush=1;Transcoder."
    "FileHandler.flush=1;platinum.FileHandler.flush=1;neptune.FileHandler.flush=1;TSMM.FileHandler.filename="
    "%s@PROGRAM@Log_%s.txt;Transcoder.FileHandler.filename=%s@PROGRAM@Transcoder_%s.txt;"
    "platinum.FileHandler.filename=%s@PROGRAM@Log_%s.txt;neptune.FileHandler.filename="
    "%s@PROGRAM@Log_%s.txt;.FileHandler.filter=25;TSMM.FileHandler.filter=25;Transcoder.FileHandler."
    "filter=25;platinum.FileHandler.filter=25;neptune.FileHandler.filter=25;.ConsoleHandler.filter=25;";

}  // namespace

std::string RunLogConfiguration(RunLogging logging, const std::string& logsFolder, std::time_t startTime,
                                const std::string& program, long long fileLimit, bool consoleCopy) {
    // The text for no logging has no slots and gets no limits, so it is returned as it stands.
    if (logging == RunLogging::kOff) return kLoggingOff;
    char stamp[32] = "";
    struct tm local;
    ::localtime_r(&startTime, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    // The slots are filled by hand: a folder name is data and never part of a format.
    std::string text = std::string(logging == RunLogging::kExpanded ? kLevelsExpanded : kLevelsNormal) +
                       (consoleCopy ? kConsoleHandlers : "") + kFileHandlers;
    // Each program writes files of its own name.
    for (size_t at = text.find(kProgramSlot); at != std::string::npos;
         at = text.find(kProgramSlot, at + program.size()))
        text.replace(at, std::strlen(kProgramSlot), program);
    // The result grows in a second string while the search stays in the first, so a "%s" inside
    // the folder name is copied and not taken for a slot.
    std::string filled;
    size_t slot = 0;
    size_t from = 0;
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", from)) {
        filled.append(text, from, at - from);
        // Even slots take the folder, odd ones the stamp. With folder "/logs/" and program "P",
        // slots 0 and 1 give "/logs/PLog_", the stamp and ".txt"; slots 2 and 3 do the same for
        // "PTranscoder_".
        filled += (slot++ % 2 == 0) ? logsFolder : std::string(stamp);
        from = at + 2;
    }
    // The text behind the last slot holds the filter settings, which would be lost without this.
    filled.append(text, from, std::string::npos);
    const std::string limit = std::to_string(fileLimit);
    // The default limit, 25 shifted left by 20, is written as 26214400.
    return filled + ".FileHandler.limit=" + limit + ";" + (consoleCopy ? ".ConsoleHandler.limit=" + limit + ";" : "");
}

void ConfigureRunLogging(RunLogging logging, const std::string& logsFolder, std::time_t startTime,
                         const std::string& program, long long fileLimit) {
    tsm::log::LogManager& manager = tsm::log::LogManager::Instance();
    // The texts name every handler of the run; the console handler a new process
    // starts with would print each line a second time.
    manager.Reset();
    manager.SetEnabled(logging != RunLogging::kOff);
    manager.Configure(
        RunLogConfiguration(logging, logsFolder, startTime, program, fileLimit, !tsm::os::IsStandardErrorJournal()));
}

void LogStartBanner() {
    SERVER_LOG(INFO, "_tmain", "=============== Tesmarin Media Server ================");
    SERVER_LOG(INFO, "_tmain", "================ www.quendral.example ================");
    SERVER_LOG(INFO, "_tmain", "======================================================");
}

void LogEndBanner() {
    SERVER_LOG(INFO, "_tmain", "======================================================");
    SERVER_LOG(INFO, "_tmain", "======================== End =========================");
    SERVER_LOG(INFO, "_tmain", "======================================================");
}

}  // namespace tsm::server
