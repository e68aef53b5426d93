// The run's log configuration: the texts exactly as the log manager receives
// them, with the logs folder and the run's start time in every file name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/runtime/StringUtil.h"
#include "server/ServerLogging.h"

namespace {

TEST(RunLogging, TextsCarryTheLogsFolderAndOneStartTimeInEveryFileName) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Hour, minute and second each have one digit, so the expected stamp 01-02-03 also checks the
    // zero padding. The zone is set to UTC first, to keep that stamp the same on every machine.
    const std::time_t start = 1767225600 + 3600 + 2 * 60 + 3;  // 2026-01-01 01:02:03 UTC
    const std::string folder = "/var/lib/tesmarin-media/Logs/";
    // The eight slots are four pairs of folder and stamp. TSMM, platinum and neptune name the same
    // file, while Transcoder has one of its own. The limit 26214400 is 25 * 1024 * 1024, expected
    // when the caller passes none.
    const std::string files = tsm::str::Format(
        ".handlers=ConsoleHandler;TSMM.handlers=FileHandler;Transcoder.handlers=FileHandler;platinum.handlers="
        "FileHandler;neptune.handlers=FileHandler;.FileHandler.flush=1;TSMM.FileHandler.flush=1;Transcoder."
        "FileHandler.flush=1;platinum.FileHandler.flush=1;neptune.FileHandler.flush=1;TSMM.FileHandler.filename="
        "%sTesmarinMediaServerLog_%s.txt;Transcoder.FileHandler.filename=%sTesmarinMediaServerTranscoder_%s.txt;"
        "platinum.FileHandler.filename=%sTesmarinMediaServerLog_%s.txt;neptune.FileHandler.filename="
        "%sTesmarinMediaServerLog_%s.txt;.FileHandler.filter=25;TSMM.FileHandler.filter=25;Transcoder."
        "FileHandler.filter=25;platinum.FileHandler.filter=25;neptune.FileHandler.filter=25;.ConsoleHandler.filter=25;"
        ".FileHandler.limit=26214400;.ConsoleHandler.limit=26214400;",
        folder.c_str(), "2026-01-01-01-02-03", folder.c_str(), "2026-01-01-01-02-03", folder.c_str(),
        "2026-01-01-01-02-03", folder.c_str(), "2026-01-01-01-02-03");
    using tsm::server::RunLogging;
    EXPECT_EQ(
        tsm::server::RunLogConfiguration(RunLogging::kNormal, folder, start),
        "plist:.level=WARNING;TSMM.level=FINE;Transcoder.level=FINEST;platinum.level=INFO;neptune.level=WARNING;" +
            files);
    // Only the levels differ from the normal text; handlers, file names, filters and limits have
    // to stay the same.
    EXPECT_EQ(tsm::server::RunLogConfiguration(RunLogging::kExpanded, folder, start),
              "plist:.level=ALL;TSMM.level=ALL;Transcoder.level=FINEST;platinum.level=ALL;neptune.level=ALL;" + files);
    // Turned off, the text names no file handler at all, so neither the folder nor the start time
    // appears in it.
    EXPECT_EQ(tsm::server::RunLogConfiguration(RunLogging::kOff, folder, start),
              "plist:.level=OFF;.handlers=ConsoleHandler;.ConsoleHandler.filter=25;");
    // Where the journal keeps standard error, no console copy: the files alone.
    const std::string withoutConsole =
        tsm::server::RunLogConfiguration(RunLogging::kNormal, folder, start, "TesmarinMediaServer", 1000, false);
    EXPECT_EQ(withoutConsole.find("handlers=ConsoleHandler"), std::string::npos) << withoutConsole;
    EXPECT_NE(withoutConsole.find(".handlers=FileHandler"), std::string::npos) << withoutConsole;
    // The leading semicolon ties the match to the entry that begins with a dot; without it,
    // "TSMM.FileHandler.limit=1000;" would match as well. The 1000 passed above replaces the
    // default limit.
    EXPECT_NE(withoutConsole.find(";.FileHandler.limit=1000;"), std::string::npos) << withoutConsole;
    // A folder holding "%s" is data, never a slot.
    EXPECT_NE(
        tsm::server::RunLogConfiguration(RunLogging::kNormal, "/x%s/", start).find("/x%s/TesmarinMediaServerLog_2026"),
        std::string::npos);
}

}  // namespace
