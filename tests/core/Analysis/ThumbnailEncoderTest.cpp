// Thumbnails cut by the ffmpeg program: the positions tried, the files made and
// left behind, and command lines that media names cannot bend.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/FFmpegHelper.h"
#include "platform/os/Redirector.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Tick.h"
#include "support/TempDir.h"

namespace {

using tsm::log::Capture;

// A video that is red for its first 5 seconds and blue after, 64 x 48.
std::string ColourVideo(int seconds) {
    return tsm::test::MediaFixture(
        "colours-" + std::to_string(seconds) + ".mkv",
        {"-f", "lavfi", "-i", "color=c=red:s=64x48:r=2:d=5", "-f", "lavfi", "-i",
         "color=c=blue:s=64x48:r=2:d=" + std::to_string(seconds - 5), "-filter_complex", "[0:v][1:v]concat=n=2:v=1:a=0",
         "-c:v", "libx264", "-preset", "ultrafast", "-g", "2"});
}

// Files of this process's temporary folder whose names start with "TSM".
std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tsm::os::TempFolder::Path()))
        if (entry.path().filename().string().rfind("TSM", 0) == 0) names.push_back(entry.path().string());
    return names;
}

// The -ss values of the attempts the log shows, and whether each kept ffmpeg quiet.
std::vector<std::string> Attempts(const Capture& capture) {
    std::vector<std::string> attempts;
    for (const tsm::log::Record& record : capture.Records()) {
        const size_t at = record.message.find("Trying to creating a thumbnail: ");
        if (at == std::string::npos) continue;
        // Position 0 is the start of the input: no seek at all.
        const size_t seek = record.message.find(" -ss ");
        std::string attempt = seek == std::string::npos
                                  ? "0"
                                  : record.message.substr(seek + 5, record.message.find(' ', seek + 5) - seek - 5);
        if (record.message.find(" -loglevel 0 ") == std::string::npos) attempt += " verbose";
        attempts.push_back(attempt);
    }
    return attempts;
}

class ThumbnailEncoderTest : public ::testing::Test {
protected:
    void SetUp() override { CFFmpegHelper::SetPathToTranscoders("/usr/bin/"); }
    void TearDown() override {
        CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
        CFFmpegHelper::s_RunTimeLimitMs = 0;
    }

    // An "ffmpeg" of our own in a folder of the test: a shell script with this body.
    void UseFakeProgram(const std::string& body) {
        const std::string program = m_Programs.File("ffmpeg");
        std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
        ::chmod(program.c_str(), 0755);
        CFFmpegHelper::SetPathToTranscoders(m_Programs.Path());
    }

    // "red", "blue" or the pixel's hex value, allowing for the encoders' rounding.
    std::string Colour(const std::string& png) {
        const std::vector<std::string> colours = tsm::test::PixelColours(png, {{32, 24}});
        if (colours.empty()) return "?";
        if (tsm::test::IsRed(colours[0])) return "red";
        if (colours[0].substr(0, 4) == "0000" && std::strtol(colours[0].substr(4).c_str(), nullptr, 16) > 200)
            return "blue";
        return colours[0];
    }

    tsm::test::TempDir m_Programs;
    tsm::test::TempDir m_Media;
};

TEST_F(ThumbnailEncoderTest, PositionLadder) {
    UseFakeProgram("exit 1");
    const std::string video = ColourVideo(45);
    struct Case {
        long long seconds;
        int position;
        std::vector<std::string> attempts;
    };
    const Case cases[] = {
        {45, -1, {"1", "0 verbose"}},
        {90, -1, {"10", "1", "0 verbose"}},
        {7200, -1, {"72", "360", "10", "1", "0 verbose"}},
        // 720 s, past 600, becomes 72.
        {72000, -1, {"72", "360", "10", "1", "0 verbose"}},
        {0, -1, {"0 verbose"}},
        {7200, 900, {"90"}},
        {100, 120, {"100"}},
        {100, 30, {"30"}},
    };
    CFFmpegHelper helper(true);
    for (const Case& c : cases) {
        Capture capture("TSMM");
        EXPECT_EQ(helper.CreateThumbnail(video, 11, c.seconds * 1000000, nullptr, nullptr, c.position, -1, false), "");
        EXPECT_EQ(Attempts(capture), c.attempts) << c.seconds << " s at " << c.position;
        EXPECT_EQ(capture.Count(tsm::log::INFO, "Created video thumbnail (FAIL) in "),
                  static_cast<int>(c.attempts.size()));
    }
    EXPECT_TRUE(TemporaryFiles().empty());

    // Pictures and anything else are never run.
    Capture capture("TSMM");
    EXPECT_EQ(helper.CreateThumbnail(video, 12, 45000000, nullptr, nullptr, -1, -1, false), "");
    EXPECT_TRUE(Attempts(capture).empty());
}

TEST_F(ThumbnailEncoderTest, FramesCutAtThePositions) {
    CFFmpegHelper helper(true);
    Capture capture("TSMM");
    // 90 s: the first attempt, at 10 s, finds blue; 45 s: at 1 s, still red.
    const std::string blue = helper.CreateThumbnail(ColourVideo(90), 11, 90000000, nullptr, nullptr, -1, 0, false);
    ASSERT_FALSE(blue.empty());
    EXPECT_EQ(tsm::test::IdentifyImage(blue), "64x48 PNG");
    EXPECT_EQ(Colour(blue), "blue");
    EXPECT_EQ(blue.rfind(tsm::os::TempFolder::Path() + "TSM", 0), 0u) << blue;
    EXPECT_TRUE(blue.ends_with(".tmp.png")) << blue;

    const std::string red = helper.CreateThumbnail(ColourVideo(45), 11, 45000000, nullptr, nullptr, -1, -1, false);
    ASSERT_FALSE(red.empty());
    EXPECT_EQ(Colour(red), "red");
    EXPECT_EQ(Attempts(capture), (std::vector<std::string>{"10", "1"}));
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Created video thumbnail (OK) in "), 2);

    // Only the pictures the caller now owns are left.
    std::vector<std::string> left = TemporaryFiles();
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {blue, red};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    std::filesystem::remove(blue);
    std::filesystem::remove(red);
}

TEST_F(ThumbnailEncoderTest, CoverOfAMusicFile) {
    // A tone with a yellow picture as its attached cover.
    // clang-format off
    const std::vector<std::string> arguments = {
        "-f", "lavfi", "-i", "sine=d=1", "-f", "lavfi", "-i", "color=c=yellow:s=32x32:d=1", "-map", "0:a",
        "-map", "1:v", "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic", "-id3v2_version", "3"};
    // clang-format on
    const std::string withCover = tsm::test::MediaFixture("cover.mp3", arguments);
    const std::string without = tsm::test::MediaFixture("plain.mp3", {"-f", "lavfi", "-i", "sine=d=1"});
    CFFmpegHelper helper(true);
    const std::string cover = helper.CreateThumbnail(withCover, 10, 1000000, nullptr, nullptr, -1, -1, false);
    ASSERT_FALSE(cover.empty());
    EXPECT_EQ(tsm::test::IdentifyImage(cover), "32x32 PNG");
    std::filesystem::remove(cover);
    EXPECT_EQ(helper.CreateThumbnail(without, 10, 1000000, nullptr, nullptr, -1, -1, false), "");
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(ThumbnailEncoderTest, NamesThatWouldBendACommandLine) {
    CFFmpegHelper helper(true);
    const std::string source = ColourVideo(45);
    const std::string cwd = std::filesystem::current_path().string();
    for (const std::string name :
         {"-y.mkv", "a \"quoted\" name.mkv", "$(touch pwned) 'single'.mkv", "semi;colon &.mkv"}) {
        const std::string media = m_Media.File(name);
        std::filesystem::copy_file(source, media, std::filesystem::copy_options::overwrite_existing);
        Capture capture("TSMM");
        const std::string png = helper.CreateThumbnail(media, 11, 45000000, nullptr, nullptr, -1, -1, false);
        ASSERT_FALSE(png.empty()) << name;
        EXPECT_EQ(Colour(png), "red") << name;
        std::filesystem::remove(png);
        // The whole name is one argument behind the file protocol.
        EXPECT_EQ(capture.Count(tsm::log::FINEST,
                                CRedirector::RenderCommandLine({"-protocol_whitelist", "file", "-i", "file:" + media})),
                  1)
            << name;
    }
    EXPECT_FALSE(tsm::test::FileExists(cwd + "/pwned"));
    EXPECT_FALSE(tsm::test::FileExists(m_Media.File("pwned")));
}

TEST_F(ThumbnailEncoderTest, RunsPastTheLimitAreKilledAndTheirOutputDropped) {
    CFFmpegHelper::s_RunTimeLimitMs = 500;
    // Writes its output file (the last argument), then hangs.
    UseFakeProgram("for last; do :; done\necho partial > \"$last\"\nexec sleep 30");
    CFFmpegHelper helper(true);
    Capture capture("TSMM");
    const long long start = tsm::GetTickCount64();
    const std::string out = m_Media.File("out.png");
    EXPECT_FALSE(helper.CreateThumbnailInternal(ColourVideo(45), 1, out, -1, false, false));
    EXPECT_LT(tsm::GetTickCount64() - start, 3000);
    EXPECT_FALSE(tsm::test::FileExists(out));
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Created video thumbnail (FAIL) in "), 1);

    // A program that cannot start ends the wait at once.
    CFFmpegHelper::s_RunTimeLimitMs = 0;
    CFFmpegHelper::SetPathToTranscoders(m_Media.File("no-such-folder/"));
    const long long quick = tsm::GetTickCount64();
    EXPECT_FALSE(helper.CreateThumbnailInternal(ColourVideo(45), 1, out, -1, false, false));
    EXPECT_LT(tsm::GetTickCount64() - quick, 1000);
}

}  // namespace
