// The smaller probes: the ffmpeg program's report on a file, the streams of a
// capture device (FFmpeg's generated sources stand in for the devices) and the
// pixel format of pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <utility>
#include <vector>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// Runs one helper against generated media, a shell script posing as the ffmpeg program and lavfi
// sources posing as capture devices, then compares the returned text, pixel format or record with
// literal expectations. The program folder and the two capture formats are static settings of
// CFFmpegHelper, shared by the whole process. SetUp sets the folder before each test and TearDown
// restores all three, also after a failed ASSERT has left the body early, so a changed setting
// can't reach the next test.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override { CFFmpegHelper::SetPathToTranscoders("/usr/bin/"); }
    void TearDown() override {
        CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
        CFFmpegHelper::s_VideoCaptureFormat = "video4linux2";
        CFFmpegHelper::s_AudioCaptureFormat = "alsa";
    }
    CFFmpegHelper helper{true};
};

TEST_F(DesktopTest, TheReportIsWhatTheProgramPrintsForTheInput) {
    const std::string path = tsm::test::MediaFixture(
        "report.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.5", "-c:a", "libmp3lame"});
    ASSERT_FALSE(path.empty());
    Capture capture;
    std::string text;
    EXPECT_TRUE(helper.GetFileInformationText(path, text));
    // The "file:" in the expected line comes from the helper, which puts that protocol in front of
    // a local path; the command lines in the next test show it.
    EXPECT_NE(text.find("Input #0, mp3, from 'file:" + path + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("Audio: mp3, 44100 Hz, mono"), std::string::npos) << text;
    EXPECT_EQ(text.find(">=<TesmarinMedia>=<"), std::string::npos) << text;
    EXPECT_EQ(capture.Count(INFO, "Getting information about file: " + path), 1);
}

// A stand-in program that prints its arguments shows the command line.
TEST_F(DesktopTest, TheProbeLimitsFollowTheExtensionAndAFileNameStaysOneArgument) {
    tsm::test::TempDir programs;
    {
        // The inner block closes the stream before the script runs: the text has to be on disk,
        // and Linux refuses to execute a file that is still open for writing.
        std::ofstream script(programs.File("ffmpeg"));
        // Brackets make the argument borders visible: one argument "a b" prints as [a b], while a
        // split one would print as [a][b].
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n";
    }
    ::chmod(programs.File("ffmpeg").c_str(), 0755);
    CFFmpegHelper::SetPathToTranscoders(programs.Path());
    // The extension picks the limits, and .VOB in capitals counts too. The last path holds a
    // space, an option, quotes and a command substitution, which would be split or run if a shell
    // parsed the command line.
    const struct {
        std::string path, arguments;
    } cases[] = {
        {"/media/VTS_01_1.VOB", "[-probesize][220000000][-analyzeduration][220000000]"},
        {"/media/disc.iso", "[-probesize][1000000000][-analyzeduration][1000000000][-f][mpeg]"},
        {"/media/song.oma", "[-probesize][7000000][-analyzeduration][7000000]"},
        {"/media/-i x \"$(id)\".mkv", "[-probesize][7000000][-analyzeduration][7000000]"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_TRUE(helper.GetFileInformationText(c.path, text));
        // Only the text before the first carriage return is compared. Without one, find gives npos
        // and substr keeps everything.
        EXPECT_EQ(text.substr(0, text.find('\r')),
                  "[-nostdin]" + c.arguments + "[-protocol_whitelist][file][-i][file:" + c.path + "]");
    }
    // An online address of the library is the program's input as it stands, with
    // the network's protocols alone (it may come from a downloaded playlist); a
    // local name never becomes an address.
    for (const auto& [path, input] : std::vector<std::pair<std::string, std::string>>{
             {"http://192.168.0.1/live.ts",
              "[-protocol_whitelist][http,https,tcp,tls,udp,rtp,rtsp,rtmp,mmsh,mmst,hls,crypto][-i][http://192.168.0.1/"
              "live.ts]"},
             {"/media/http://x.mkv", "[-protocol_whitelist][file][-i][file:/media/http://x.mkv]"}}) {
        std::string text;
        EXPECT_TRUE(helper.GetFileInformationText(path, text));
        EXPECT_EQ(text.substr(0, text.find('\r')),
                  "[-nostdin][-probesize][7000000][-analyzeduration][7000000]" + input);
    }

    // A program that cannot start reports why.
    CFFmpegHelper::SetPathToTranscoders(programs.File("missing/"));
    std::string text;
    // The result is true although nothing ran. The failure shows only in the text, so a caller
    // can't detect it from the return value.
    EXPECT_TRUE(helper.GetFileInformationText("/media/a.mkv", text));
    EXPECT_NE(text.find("Redirect console error"), std::string::npos) << text;
}

TEST_F(DesktopTest, TheLastVideoStreamGivesThePixelFormat) {
    const std::string jpeg = tsm::test::MediaFixture(
        "picture.jpg", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", "-pix_fmt", "yuvj420p"});
    const std::string png = tsm::test::MediaFixture(
        "picture.png", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", "-pix_fmt", "rgb24"});
    const std::string wav =
        tsm::test::MediaFixture("silence.wav", {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "0.1"});
    const struct {
        std::string path;
        int format;
    } cases[] = {{jpeg, AV_PIX_FMT_YUVJ420P}, {png, AV_PIX_FMT_RGB24}, {wav, -1}};
    for (const auto& c : cases) {
        ASSERT_FALSE(c.path.empty());
        Capture capture;
        // The WAV has no video stream, yet the call succeeds and the format is still -1
        // afterwards.
        int format = -1;
        EXPECT_TRUE(helper.GetFilePixelFormat(c.path, format)) << c.path;
        EXPECT_EQ(format, c.format) << c.path;
        EXPECT_EQ(capture.Count(FINE, "Starting to get FFmpeg color space for: " + c.path), 1);
        EXPECT_EQ(capture.Count(FINE, "Finished getting FFmpeg color space for: " + c.path), 1);
    }
    Capture capture;
    // 7 is neither the start value above nor an expected format here, so the check notices if a
    // failed open writes to the caller's variable.
    int format = 7;
    EXPECT_FALSE(helper.GetFilePixelFormat("/nonexistent.jpg", format));
    EXPECT_EQ(format, 7);
    EXPECT_EQ(capture.Count(SEVERE, "FFmpeg: ENOENT (-2)"), 1);
}

TEST_F(DesktopTest, AVideoAndThenAnAudioDeviceFillOneRecord) {
    // With lavfi as the capture format, the device name is read as a filter graph, so no hardware
    // is needed.
    CFFmpegHelper::s_VideoCaptureFormat = "lavfi";
    CFFmpegHelper::s_AudioCaptureFormat = "lavfi";
    Capture capture;
    CDBItemFile file;
    ASSERT_TRUE(helper.GetStreamInformation("testsrc=size=64x48:rate=25", 11, &file, 1));
    EXPECT_EQ(file.Subtype, 19);
    EXPECT_EQ(file.Container, "lavfi");
    ASSERT_EQ(file.VideoStreams.size(), 1u);
    EXPECT_EQ(file.VideoStreams.front()->Width, 64);
    // Frame rates are kept in thousandths: 25 frames per second become 25000.
    EXPECT_EQ(file.VideoStreams.front()->Framerate, 25000);
    EXPECT_EQ(capture.Count(INFO, "Starting to get FFmpeg information for stream: \"testsrc=size=64x48:rate=25\" (11)"),
              1);

    // The pan filter copies the single sine channel into two, and aformat fixes 16-bit samples.
    // That determines the bit rate expected below: 48000 * 2 * 16 = 1536000.
    const std::string audio = "sine=sample_rate=48000,pan=stereo|c0=c0|c1=c0,aformat=sample_fmts=s16";
    ASSERT_TRUE(helper.GetStreamInformation(audio, 10, &file, 1));
    EXPECT_EQ(file.Subtype, 19) << "a video stream was found before";
    ASSERT_EQ(file.AudioStreams.size(), 1u);
    EXPECT_EQ(file.AudioStreams.front()->Channels, 2);
    EXPECT_EQ(file.AudioStreams.front()->Bitrate, 1536000);

    // The same source in a fresh record gives 20 instead of 19. The subtype depends on the streams
    // the record already holds, so reusing a record changes the outcome.
    CDBItemFile sound;
    ASSERT_TRUE(helper.GetStreamInformation(audio, 10, &sound, 1));
    EXPECT_EQ(sound.Subtype, 20);

    // A device that does not exist is reported as an open of the input would be.
    CFFmpegHelper::s_VideoCaptureFormat = "video4linux2";
    CDBItemFile none;
    EXPECT_FALSE(helper.GetStreamInformation("/nonexistent/video9", 11, &none, 1));
    // The capture has been open since the start of the test, so a count of 1 also shows that the
    // three successful calls logged no such error.
    EXPECT_EQ(capture.Count(SEVERE, "FFmpeg: "), 1);
}

}  // namespace
