/*
 * Drives the log manager with real configuration texts and checks what comes out at the far end:
 * files in a temporary folder, records held by a Capture, or bytes on a stream given to a
 * ConsoleHandler. A configuration text sets levels and handlers per channel, a logger is fetched
 * by channel name, and TSM_LOG sends a line through it. The manager is one shared instance, so
 * what a test configures stays in force until Reset is called.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/ConsoleHandler.h"
#include "platform/runtime/Log.h"
#include "support/FileText.h"
#include "support/TempDir.h"

using namespace tsm::log;
namespace fs = std::filesystem;

namespace {

// The three configuration texts the server program hands to the log manager.
const char* const kOff = "plist:.level=OFF;.handlers=ConsoleHandler;.ConsoleHandler.filter=25;";
// The text is one string made of adjacent literals, so the platinum "%" that ends one literal and
// the "s" that starts the next join into a placeholder like the others.
const char* const kNormal =
    "plist:.level=WARNING;TSMM.level=FINE;Transcoder.level=FINEST;platinum.level=INFO;neptune.level=WARNING;.handlers="
    "ConsoleHandler;TSMM.handlers=FileHandler;Transcoder.handlers=FileHandler;platinum.handlers=FileHandler;neptune."
    "handlers=FileHandler;.FileHandler.flush=1;TSMM.FileHandler.flush=1;Transcoder.FileHandler.flush=1;platinum."
    "FileHandler.flush=1;neptune.FileHandler.flush=1;TSMM.FileHandler.filename=%sTesmarinMediaServerLog_%s.txt;"
    "Transcoder.FileHandler.filename=%sTesmarinMediaServerTranscoder_%s.txt;platinum.FileHandler.filename=%"
    "sTesmarinMediaServerLog_%s.txt;neptune.FileHandler.filename=%sTesmarinMediaServerLog_%s.txt;.FileHandler.filter="
    "25;TSMM.FileHandler.filter=25;Transcoder.FileHandler.filter=25;platinum.FileHandler.filter=25;neptune."
    "FileHandler.filter=25;.ConsoleHandler.filter=25;";
// Differs from kNormal in the levels alone: the root, TSMM, platinum and neptune go to ALL, and
// Transcoder stays at FINEST.
const char* const kExpanded =
    "plist:.level=ALL;TSMM.level=ALL;Transcoder.level=FINEST;platinum.level=ALL;neptune.level=ALL;.handlers="
    "ConsoleHandler;TSMM.handlers=FileHandler;Transcoder.handlers=FileHandler;platinum.handlers=FileHandler;neptune."
    "handlers=FileHandler;.FileHandler.flush=1;TSMM.FileHandler.flush=1;Transcoder.FileHandler.flush=1;platinum."
    "FileHandler.flush=1;neptune.FileHandler.flush=1;TSMM.FileHandler.filename=%sTesmarinMediaServerLog_%s.txt;"
    "Transcoder.FileHandler.filename=%sTesmarinMediaServerTranscoder_%s.txt;platinum.FileHandler.filename=%"
    "sTesmarinMediaServerLog_%s.txt;neptune.FileHandler.filename=%sTesmarinMediaServerLog_%s.txt;.FileHandler.filter="
    "25;TSMM.FileHandler.filter=25;Transcoder.FileHandler.filter=25;platinum.FileHandler.filter=25;neptune."
    "FileHandler.filter=25;.ConsoleHandler.filter=25;";

// Walks the text once and copies it, putting folder for placeholders 0, 2, 4 and 6 and stamp for
// 1, 3, 5 and 7. Nothing is put between folder and file name, so folder has to end in its own
// slash.
std::string Fill(const char* text, const std::string& folder, const std::string& stamp) {
    // The eight "%s" alternate: folder, start time, folder, start time...
    std::string filled;
    int n = 0;
    for (const char* p = text; *p; ++p) {
        // Looking one character ahead stays inside the string: p[0] is not the terminator here, so
        // p[1] is at worst the terminator itself.
        if (p[0] == '%' && p[1] == 's') {
            filled += (n++ % 2 == 0) ? folder : stamp;
            // Steps over the "%"; the loop's own increment then steps over the "s".
            ++p;
        } else {
            filled += *p;
        }
    }
    return filled;
}

using tsm::test::ReadFile;

class LogConfigTest : public ::testing::Test {
protected:
    // Runs before dir is destroyed, so the manager lets go of its configuration while the folder
    // that it names still exists.
    void TearDown() override { LogManager::Instance().Reset(); }
    tsm::test::TempDir dir;
};

// Four channels name two files between them. The lines that must be missing matter as much as
// those that must be there, since they show that each threshold belongs to its own channel.
TEST_F(LogConfigTest, NormalTextWritesProgramAndTranscoderFilesAtTheirLevels) {
    auto& manager = LogManager::Instance();
    ASSERT_TRUE(manager.Configure(Fill(kNormal, dir.Path(), "2026-12-13-10-00-00")));
    Logger* tsmm = manager.GetLogger("TSMM");
    Logger* transcoder = manager.GetLogger("Transcoder");
    Logger* neptune = manager.GetLogger("neptune");

    TSM_LOG(tsmm, FINE, "Database", "CDB::GetDB", "fine %d", 1);
    TSM_LOG(tsmm, FINER, "Database", "CDB::GetDB", "finer is below FINE");
    TSM_LOG(transcoder, FINEST, "Transcoder", "CTranscoder::Run", "frame=%d", 42);
    TSM_LOG(neptune, INFO, "Neptune", "x", "info is below WARNING");
    TSM_LOG(neptune, WARNING, "Neptune", "x", "runtime warning");

    // Read with the configuration still in force, so the lines must have reached the files without
    // waiting for a Reset.
    std::string main = ReadFile(dir.File("TesmarinMediaServerLog_2026-12-13-10-00-00.txt"));
    std::string trans = ReadFile(dir.File("TesmarinMediaServerTranscoder_2026-12-13-10-00-00.txt"));
    EXPECT_NE(main.find("CDB::GetDB: fine 1"), std::string::npos);
    EXPECT_EQ(main.find("finer is below"), std::string::npos);
    EXPECT_NE(main.find("runtime warning"), std::string::npos) << "channels naming one file share it";
    EXPECT_EQ(main.find("info is below"), std::string::npos);
    EXPECT_NE(trans.find("frame=42"), std::string::npos);
    EXPECT_EQ(trans.find("fine 1"), std::string::npos);
    // Two files for four channels: TSMM, platinum and neptune share the server log, and Transcoder
    // has its own.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 2);
}

TEST_F(LogConfigTest, ExpandedTextPassesEveryLevel) {
    auto& manager = LogManager::Instance();
    ASSERT_TRUE(manager.Configure(Fill(kExpanded, dir.Path(), "stamp")));
    TSM_LOG(manager.GetLogger("TSMM"), FINEST, "Database", "CDB::GetDB", "GetDB took: %ld ms", 3L);
    EXPECT_NE(ReadFile(dir.File("TesmarinMediaServerLog_stamp.txt")).find("GetDB took: 3 ms"), std::string::npos);
}

TEST_F(LogConfigTest, OffTextCreatesNoFileAndLogsNothing) {
    auto& manager = LogManager::Instance();
    ASSERT_TRUE(manager.Configure(kOff));
    // FATAL stands for the strongest case: if OFF stops that, no weaker level gets through.
    EXPECT_FALSE(manager.GetLogger("TSMM")->IsEnabled(FATAL));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    // Without the "plist:" prefix the text is refused, and Configure reports it by returning
    // false.
    EXPECT_FALSE(manager.Configure("level=ALL"));
}

TEST(LogTest, CaptureSeesFileLineFunctionAndMessage) {
    Capture capture("TSMM");
    Logger* tsmm = LogManager::Instance().GetLogger("TSMM");
    // The TSM_LOG call must stay on the line directly after this one. Anything put between them,
    // even a comment, makes the expected line number wrong.
    int line = __LINE__ + 1;
    TSM_LOG(tsmm, SEVERE, "Database", "CDBFuncs::SQLStep", "Error processing SQL: %d (%s)", 5, "SELECT 1");
    auto records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].sourceFile, "Database");
    EXPECT_EQ(records[0].sourceLine, line);
    EXPECT_STREQ(records[0].function, "CDBFuncs::SQLStep");
    EXPECT_EQ(records[0].message, "Error processing SQL: 5 (SELECT 1)");
    EXPECT_EQ(capture.Count(SEVERE, "Error processing"), 1);
}

// TSM_LOG has to test the level before it touches its arguments, which a plain function call could
// not do. The counter in cost would show an evaluation even though nothing is logged.
TEST(LogTest, ArgumentsAreNotEvaluatedWhenTheLevelIsOff) {
    LogManager::Instance().Configure("plist:.level=WARNING;");
    int evaluated = 0;
    auto cost = [&] { return ++evaluated; };
    TSM_LOG(LogManager::Instance().GetLogger("TSMM"), FINE, "Database", "f", "%d", cost());
    EXPECT_EQ(evaluated, 0);
    // SEVERE passes the WARNING threshold, so here the global switch alone keeps cost from
    // running.
    LogManager::Instance().SetEnabled(false);
    TSM_LOG(LogManager::Instance().GetLogger("TSMM"), SEVERE, "Database", "f", "%d", cost());
    EXPECT_EQ(evaluated, 0);
    // This test has no fixture to clean up after it, so it resets the shared manager itself.
    LogManager::Instance().Reset();
}

// 200 messages of 404 bytes make over 80,000 bytes against a limit of 10,000, so the file is begun
// anew several times and the older parts are given up.
TEST_F(LogConfigTest, AFileAtItsLimitIsBegunAnewKeepingOnePreviousFile) {
    auto& manager = LogManager::Instance();
    const std::string path = dir.File("run.txt");
    // The limit is set on the root's FileHandler and the file name on TSMM's, so this also shows
    // the root setting reaching the channel's handler.
    ASSERT_TRUE(manager.Configure("plist:TSMM.level=ALL;TSMM.handlers=FileHandler;TSMM.FileHandler.filename=" + path +
                                  ";.FileHandler.limit=10000;"));
    const std::string line(400, 'l');
    for (int i = 0; i < 200; ++i) TSM_LOG(manager.GetLogger("TSMM"), INFO, "f", "f", "%03d %s", i, line.c_str());
    manager.Reset();
    EXPECT_LE(fs::file_size(path), 10000u);
    EXPECT_LE(fs::file_size(path + ".1"), 10000u);
    // A file is left when the next line no longer fits, so the previous one must be nearly full:
    // less than one line short of 10,000.
    EXPECT_GT(fs::file_size(path + ".1"), 9000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 2);
    const std::string last = ReadFile(path);
    EXPECT_NE(last.find("199 " + line), std::string::npos) << "the newest lines are in the file itself";
}

// A flood of lines on the console: at most the limit an hour, said once, and the
// count of what was left out said when the next hour writes again.
TEST(LogTest, TheConsoleCopyWritesAtMostItsLimitInAnHour) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ConsoleHandler console(kNoTimestamp | kNoThreadId | kNoSource | kNoFunction | kNoChannel, 100, out);
    const auto start = std::chrono::system_clock::now();
    // Time is taken from the record and not from the clock, which lets the test pass through an
    // hour without waiting.
    const auto log = [&](const std::string& text, std::chrono::minutes at) {
        Record record;
        record.level = INFO;
        record.message = text;
        record.time = start + at;
        console.Log(record);
    };
    const std::string line(30, 'a');  // 36 bytes with its level and newline
    // Two lines make 72 bytes and a third would make 108, over the limit of 100. So 2 of the 50
    // are written and 48 are counted as left out.
    for (int i = 0; i < 50; ++i) log(line, std::chrono::minutes(i));
    log("next hour", std::chrono::minutes(61));
    // An earlier time than the last record's must not silence the console; the line is expected as
    // usual, with no further notice.
    log("clock set back", std::chrono::minutes(1));
    // The stream was just written to, and C requires a repositioning before the same stream is
    // read.
    std::rewind(out);
    std::string written;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) written.append(buffer, got);
    std::fclose(out);
    const std::string kept = "INFO " + line + "\n";
    EXPECT_EQ(written, kept + kept +
                           "[console copy of the log paused: 100 bytes written within the hour; the log files go on]\n"
                           "[console copy of the log resumed: 48 lines were left out; the log files hold them]\n"
                           "INFO next hour\nINFO clock set back\n");
}

// The two-byte character would straddle the limit, with its first byte as the last one allowed.
// The text kept is therefore one byte shorter than kMaxMessageBytes, while the note gives the full
// length, kMaxMessageBytes + 200001.
TEST(LogTest, AWholeAnswerIsCutWithItsLengthNoted) {
    Capture capture("TSMM");
    // Cut inside a two-byte character: the character goes whole.
    std::string didl = std::string(kMaxMessageBytes - 1, 'd') + "\xc3\xa9" + std::string(200000, 'x');
    TSM_LOG(LogManager::Instance().GetLogger("TSMM"), INFO, "MediaServer", "f", "%s", didl.c_str());
    ASSERT_EQ(capture.Records().size(), 1u);
    const std::string message = capture.Records()[0].message;
    EXPECT_EQ(message,
              std::string(kMaxMessageBytes - 1, 'd') + " ... [cut: " + std::to_string(didl.size()) + " bytes in all]");
}

// The formatted message has 5001 bytes, so kMaxMessageBytes must not fall below that, or this text
// would be cut too.
TEST(LogTest, LongMessagesAreKeptWhole) {
    Capture capture("TSMM");
    std::string big(5000, 'x');
    TSM_LOG(LogManager::Instance().GetLogger("TSMM"), INFO, "Database", "f", "%s!", big.c_str());
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, big + "!");
}

}  // namespace
