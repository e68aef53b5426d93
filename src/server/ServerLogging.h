#pragma once
// How a server run logs: one of three property-list texts (off, normal,
// expanded), the expanded and normal ones writing the program's and the network
// layers' lines to "TesmarinMediaServerLog_<start>.txt" and the transcoder's to
// "TesmarinMediaServerTranscoder_<start>.txt" in the logs folder. Each file is
// kept within a limit: at it, the file becomes "<name>.1" (replacing the one
// before) and a new one begins, so a run's logs never take more than four times it.
// The console copy (standard error) writes at most the same limit in an hour, and
// none at all where standard error is the journal: the service manager would
// store every line a second time beside the files.

#include <ctime>
#include <string>

namespace tsm::server {

enum class RunLogging { kOff, kNormal, kExpanded };

// The bytes one log file of a run may hold before it is begun anew.
constexpr long long kRunLogFileLimit = 25LL << 20;

// The chosen text with its eight file-name slots filled: the logs folder (ending
// with '/') and the start time, "%Y-%m-%d-%H-%M-%S", for each of the four channels,
// and the limit of each file. `program` names the files: "<program>Log_<start>.txt",
// "<program>Transcoder_<start>.txt". Without `consoleCopy` no line goes to the console.
std::string RunLogConfiguration(RunLogging logging, const std::string& logsFolder, std::time_t startTime,
                                const std::string& program = "TesmarinMediaServer",
                                long long fileLimit = kRunLogFileLimit, bool consoleCopy = true);

// Switches logging on or off and applies the text to the process's log manager,
// with the console copy unless standard error is the journal.
void ConfigureRunLogging(RunLogging logging, const std::string& logsFolder, std::time_t startTime,
                         const std::string& program = "TesmarinMediaServer", long long fileLimit = kRunLogFileLimit);

// The start banner (three lines, 54 characters each) and the end banner.
void LogStartBanner();
void LogEndBanner();

}  // namespace tsm::server
