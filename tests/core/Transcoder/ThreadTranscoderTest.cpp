// One transcode: its progress, its verdict on the run, and what it leaves behind.

#include <signal.h>

#include "core/Transcoder/ThreadTranscodersTestSupport.h"

namespace {

using namespace tsm::test;

TEST(TranscodeProgress, IsReadFromTheLast120Characters) {
    const std::string pad(130, ' ');
    struct Case {
        std::string text;
        int seconds, fps, bitrate;
    } cases[] = {
        {"frame=  250 fps= 25 q=28.0 size=     512kB time=00:00:10.00 bitrate= 419.4kbits/s speed=   1x", 0, 0, 0},
        {pad + "frame=  250 fps= 25 q=28.0 size=     512kB time=00:00:10.00 bitrate= 419.4kbits/s speed=   1x", 10, 25,
         419 * 1024},
        {pad + "frame=99999 fps=125 q=-1.0 size= 2097152kB time=01:02:03.45 bitrate=4600.1kbits/s speed=5x", 3723, 125,
         4600 * 1024},
        // Music has no frames: the rate stays 0 in that pass.
        {pad + "size=    1024kB time=00:01:05.30 bitrate= 128.4kbits/s speed=48.2x", 65, 0, 128 * 1024},
        {pad + "frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A", 0, 0, 0},
        // Only the last 120 characters count: older progress is not read again.
        {"time=00:00:07.00 fps= 30 q=1 bitrate= 99.0kbits/s" + pad, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int seconds = -1, fps = -1, bitrate = -1;
        CThreadTranscoder::ParseProgress(c.text, seconds, fps, bitrate);
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(fps, c.fps);
        EXPECT_EQ(bitrate, c.bitrate);
    }
}

class ThreadTranscoderTest : public TranscodeThreadsTest {};

TEST_F(ThreadTranscoderTest, OnlyACleanEndWithAnOutputOfSomeSizeSucceeds) {
    const std::string python = "/usr/bin/python3";
    // Writes n bytes to the output and exits with the code.
    auto writer = [&](const std::string& output, int bytes, int code) {
        return std::vector<std::string>{python,
                                        "-c",
                                        "import sys; open(sys.argv[1], 'wb').write(b'x' * int(sys.argv[2])); "
                                        "sys.exit(int(sys.argv[3]))",
                                        output,
                                        std::to_string(bytes),
                                        std::to_string(code)};
    };
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(const std::string&)> line;
        const char* history;
        bool kept;
    } cases[] = {
        {"clean end", [&](const std::string& out) { return writer(out, 30000, 0); }, "2 3 7 0", true},
        {"exit status 1 after writing", [&](const std::string& out) { return writer(out, 30000, 1); }, "2 3 5 0",
         false},
        {"too small", [&](const std::string& out) { return writer(out, 100, 0); }, "2 3 5 0", false},
        {"no such program", [](const std::string&) { return std::vector<std::string>{"/nonexistent/ffmpeg"}; },
         "2 3 5 0", false},
        {"unsupported codec reported by an encoder that goes on",
         [&](const std::string&) {
             return std::vector<std::string>{python, "-c",
                                             "import sys, time; print('Unsupported video codec', flush=True); "
                                             "time.sleep(600)"};
         },
         "2 3 5 0", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = transcoding + "/run" + std::to_string(++index) + ".ts";
        std::filesystem::create_directories(transcoding);
        std::ofstream(output) << "";  // the placeholder
        CDBForcedFile options;
        options.FileID = index;
        options.DeviceID = 7;
        options.ContainerID = "ts";
        db->AddForcedFile(options);
        ClearHistory();
        const long long id = AddRow(output);
        StartTranscode(id, c.line(output), options);
        int encoder = -1;
        WaitFor([&] { return (encoder = EncoderOf(id)) > 0 || transcoders->GetTranscoderThreadCount() == 0; });
        // An encoder that reports an error is not waited for: the one that goes on sleeps ten
        // minutes, far past this wait.
        ASSERT_TRUE(WaitFor([&] { return transcoders->GetTranscoderThreadCount() == 0; }));
        // Nothing of the encoder is left, also of one that went on after its error.
        if (encoder > 0) {
            EXPECT_TRUE(WaitFor([&] { return GroupGone(encoder); }));
        }
        EXPECT_EQ(History(id), c.history);
        EXPECT_EQ(Exists(output), c.kept);
        EXPECT_EQ(db->HasForcedFile(index, 7, false), c.kept);
    }
}

}  // namespace
