// Thumbnails and subtitle conversions made through the loaded libraries must
// give the very files the ffmpeg program writes for the same arguments. Each
// case is made twice: by the program, then in process with no program to fall
// back to, so a file can only come from the libraries.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/FFmpegHelper.h"
#include "support/TempDir.h"

namespace {

// Encodes four seconds of a test picture, 100 frames at 25 per second, with whatever codec the
// caller passes, which is also MPEG-4, FFV1 or MJPEG. The codec options come after the input
// because ffmpeg applies options to the next file named, here the output that MediaFixture
// appends.
std::string H264(const std::string& name, const std::string& size, const std::vector<std::string>& codec) {
    std::vector<std::string> arguments{"-f", "lavfi", "-i", "testsrc=s=" + size + ":r=25:d=4"};
    arguments.insert(arguments.end(), codec.begin(), codec.end());
    return tsm::test::MediaFixture(name, arguments);
}

// Keyframes 2 s apart, B-frames between.
std::string BFrames() {
    return H264("b-frames.mp4", "96x64", {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "3", "-g", "50"});
}

// Two video streams: 64x48 first, then a larger one the program picks by default.
std::string TwoVideos() {
    // Without the two -map options ffmpeg would keep only one video stream. They also fix the
    // order, so index 0 is the small one. The two pictures show different patterns, so a wrong
    // choice of stream changes the content as well as the size.
    return tsm::test::MediaFixture("two-videos.mkv",
                                   {"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=2", "-f", "lavfi", "-i",
                                    "smptebars=s=128x96:r=10:d=2", "-map", "0", "-map", "1", "-c:v", "mpeg4"});
}

std::string MusicWithCover() {
    // The cover has to exist first, as its path is an input of the second command. The
    // attached_pic disposition marks the video stream as a cover picture and not as a film.
    const std::string cover =
        tsm::test::MediaFixture("cover.png", {"-f", "lavfi", "-i", "testsrc=s=75x75:d=1", "-frames:v", "1"});
    return tsm::test::MediaFixture("with-cover.mp3", {"-f", "lavfi", "-i", "sine=d=1", "-i", cover, "-map", "0", "-map",
                                                      "1", "-c:v", "png", "-disposition:v", "attached_pic"});
}

// Made runs one conversion in one of the two modes and returns the bytes, ExpectSameFile calls it
// for both modes and compares. The mode and the program folder are static members of the helper
// class, so each run sets both.
class InProcessFramesTest : public ::testing::Test {
protected:
    // Puts back the static settings that the last in-process run left pointing at a folder without
    // ffmpeg.
    void TearDown() override {
        CFFmpegHelper::s_InProcess = false;
        CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
    }

    // What `make` writes, taken and removed: by the program, or in process only.
    std::string Made(bool inProcess, const std::function<std::string()>& make) {
        CFFmpegHelper::s_InProcess = inProcess;
        // In process the program folder is the test's own temporary one, which holds no ffmpeg, so
        // a silent fallback to the program would fail and show.
        CFFmpegHelper::SetPathToTranscoders(inProcess ? m_Dir.Path() : "/usr/bin/");
        const std::string path = make();
        const std::string bytes = path.empty() ? std::string() : tsm::test::ReadWholeFile(path);
        // Both runs may write to the same name, as Thumbnail does. A file left from the first
        // could pass for the result of the second.
        if (!path.empty()) std::filesystem::remove(path);
        return bytes;
    }

    void ExpectSameFile(const std::string& what, const std::function<std::string()>& make) {
        const std::string program = Made(false, make);
        const std::string inProcess = Made(true, make);
        // Two failures would compare as equal, so the program must have made something. The
        // comparison below then covers the in-process result too.
        ASSERT_FALSE(program.empty()) << what;
        EXPECT_EQ(program.size(), inProcess.size()) << what;
        // Compared as a bool so that a difference does not print two binary files into the test
        // log; the sizes above give a readable hint instead.
        EXPECT_TRUE(program == inProcess) << what;
    }

    std::string Thumbnail(const std::string& path, int position, int streamIndex) {
        // One fixed name for every case, which works because Made removes the file before the next
        // run.
        const std::string output = m_Dir.File("thumbnail.png");
        return m_Helper.CreateThumbnailInternal(path, position, output, streamIndex, false, false) ? output : "";
    }

    CFFmpegHelper m_Helper{true};
    tsm::test::TempDir m_Dir;
};

TEST_F(InProcessFramesTest, ThumbnailsAreTheProgramsPNG) {
    const std::string bFrames = BFrames();
    struct Case {
        const char* what;
        std::string path;
        int position;
        int streamIndex;
    };
    // The fixtures are made while this list is built, before any mode is switched. MediaFixture
    // calls ffmpeg by its full path, so the helper's program folder has no bearing on it. The
    // second TwoVideos call gets the cached file of the first.
    const std::vector<Case> cases{
        {"H.264 with B-frames, sought past a keyframe", bFrames, 1, -1},
        {"H.264 from its start", bFrames, 0, -1},
        {"MPEG-4 in Matroska", H264("mpeg4.mkv", "96x64", {"-c:v", "mpeg4", "-bf", "2", "-g", "30"}), 2, -1},
        {"odd size", H264("odd.mkv", "321x241", {"-c:v", "ffv1", "-pix_fmt", "yuv420p"}), 1, -1},
        {"full range", H264("full-range.mkv", "96x64", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}), 1, -1},
        {"10-bit 4:2:2",
         H264("ten-bit.mkv", "96x64", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv422p10le"}), 1, -1},
        {"the larger of two video streams", TwoVideos(), 1, -1},
        {"the smaller one, mapped", TwoVideos(), 1, 0},
        {"a music file's cover", MusicWithCover(), 0, -1},
    };
    // The lambda refers to the loop's case, which is fine because ExpectSameFile calls it before
    // returning and does not keep it.
    for (const Case& c : cases) ExpectSameFile(c.what, [&] { return Thumbnail(c.path, c.position, c.streamIndex); });
}

TEST_F(InProcessFramesTest, NothingMadeLeavesNoFile) {
    const std::string path = m_Dir.File("corrupt.mp4");
    // One byte value repeated 4096 times has no container structure, so it fails in both modes
    // despite the .mp4 name.
    const std::string noise(4096, '\x5a');
    tsm::test::WriteWholeFile(path, reinterpret_cast<const unsigned char*>(noise.data()), noise.size());
    for (bool inProcess : {false, true}) {
        CFFmpegHelper::s_InProcess = inProcess;
        // Taken before each call and compared afterwards, so temporary files that were already
        // there do not disturb the check.
        const std::vector<std::string> before = tsm::test::HelperTemporaryFiles();
        EXPECT_EQ(m_Helper.CreateThumbnail(path, 11, 20000000, nullptr, nullptr, -1, -1, false), "") << inProcess;
        EXPECT_EQ(tsm::test::HelperTemporaryFiles(), before) << inProcess;
    }
    // A stopped helper neither works in process nor starts the program after it.
    const std::atomic<bool> stop{true};
    // The flag is already set before the calls, and the video and subtitle are valid, so the stop
    // is what makes the results empty.
    m_Helper.SetRunStop(&stop);
    EXPECT_EQ(m_Helper.CreateThumbnail(BFrames(), 11, 4000000, nullptr, nullptr, 1, -1, false), "");
    EXPECT_EQ(
        m_Helper.ConvertSubtitles(tsm::test::TextFixture("stopped.srt", "1\n00:00:01,000 --> 00:00:02,000\nx\n\n"), 1,
                                  false, true, 65001),
        "");
    // The flag is a local variable while the helper is a member that outlives this function, so
    // the pointer is taken back.
    m_Helper.SetRunStop(nullptr);
}

TEST_F(InProcessFramesTest, SubtitlesAreTheProgramsAss) {
    const std::string cp1252 = m_Dir.File("cp1252.srt");
    // In code page 1252 the three escaped bytes are é, ï and €. Standing alone they are not valid
    // UTF-8, so the text survives only if the code page is applied.
    const std::string cp1252Text = "1\r\n00:00:01,000 --> 00:00:02,500\r\nCaf\xE9 na\xEFve \x80\r\n\r\n";
    tsm::test::WriteWholeFile(cp1252, reinterpret_cast<const unsigned char*>(cp1252Text.data()), cp1252Text.size());
    // Starting late: a shift of the first subtitle to time zero would show.
    const std::string utf8 =
        tsm::test::TextFixture("late.srt",
                               "1\n00:00:05,000 --> 00:00:06,500\n<i>Caf\xC3\xA9</i> one\n\n2\n00:00:07,000 --> "
                               "00:00:08,000\nTwo\nlines\n\n");
    // SAMI gives start times only: the blank entry at 4000 ms ends the line that began at 3000 ms.
    const std::string sami = tsm::test::TextFixture(
        "sami.smi",
        "<SAMI><HEAD><TITLE>t</TITLE></HEAD><BODY><SYNC Start=3000><P Class=ENUSCC>Hello from SAMI</P></SYNC>"
        "<SYNC Start=4000><P Class=ENUSCC>&nbsp;</P></SYNC></BODY></SAMI>\r\n");
    // MicroDVD counts in frames, not in time, and writes a line break as "|", so both need
    // translating.
    const std::string microDvd = tsm::test::TextFixture("micro.sub", "{100}{150}Hello|second line\n{200}{250}Bye\n");
    // The second event starts at 1 s, before the first at 2 s, so any difference in how the two
    // ways order events shows up. The styled text checks that override tags come through alike.
    const std::string ass = tsm::test::TextFixture(
        "styled.ass",
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n[V4+ Styles]\nFormat: Name, "
        "Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, "
        "StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
        "MarginV, Encoding\nStyle: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,"
        "0,1,1,0,2,10,10,10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
        "Effect, Text\nDialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,{\\i1}Styled{\\i0}\nDialogue: "
        "0,0:00:01.00,0:00:04.00,Default,,0,0,0,,Earlier but later in the file\n");
    struct Case {
        const char* what;
        std::string path;
        int kind;
        int codePage;
    };
    // The kind tells the helper which subtitle format to expect, and the code page how to read the
    // bytes; 65001 is UTF-8.
    const std::vector<Case> cases{
        {"SRT in UTF-8", utf8, 1, 65001}, {"SRT in code page 1252", cp1252, 1, 1252},
        {"SAMI", sami, 2, 65001},         {"MicroDVD", microDvd, 4, 65001},
        {"ASS", ass, 64, 65001},
    };
    for (const Case& c : cases)
        ExpectSameFile(c.what, [&] { return m_Helper.ConvertSubtitles(c.path, c.kind, false, true, c.codePage); });

    const std::string first = tsm::test::TextFixture("first.srt", "1\n00:00:00,500 --> 00:00:01,500\nFirst\n\n");
    // The maps put the video at index 0 and the subtitle at 1, the index asked for below. The SRT
    // text is stored as ASS when the file is made.
    const std::string embedded =
        tsm::test::MediaFixture("embedded-subtitles.mkv", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=5:d=2", "-i", first,
                                                           "-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:s", "ass"});
    ExpectSameFile("embedded stream", [&] { return m_Helper.ConvertSubtitlesEmbedded(1, embedded, false); });
}

}  // namespace
