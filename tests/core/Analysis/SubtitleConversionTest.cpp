// Subtitle files and embedded subtitle streams turned into ASS text by the ffmpeg
// program, and the list of a file's subtitle streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Records/DBRecords.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

namespace {

using tsm::log::Capture;

// "Café naïve €" in code page 1252.
const std::string kCP1252Srt = "1\r\n00:00:01,000 --> 00:00:02,500\r\nCaf\xE9 na\xEFve \x80\r\n\r\n";
// The blank entry at 2000 ms ends the line that starts at 1000 ms, since SAMI has no end times.
const std::string kSami =
    "<SAMI><HEAD><TITLE>t</TITLE></HEAD><BODY>"
    "<SYNC Start=1000><P Class=ENUSCC>Hello from SAMI</P></SYNC>"
    "<SYNC Start=2000><P Class=ENUSCC>&nbsp;</P></SYNC></BODY></SAMI>\r\n";

// A single cue from 0.5 to 1.5 s, short enough to fit within the two seconds of video below.
std::string Srt(const std::string& text) { return "1\n00:00:00,500 --> 00:00:01,500\n" + text + "\n\n"; }

// Video, audio and two subtitle streams (indexes 2 and 3).
std::string TwoSubtitleVideo() {
    // The text fixtures come first, as their paths are inputs of the video. The order of the -map
    // options sets the indexes: video 0, sound 1, then the two subtitles, stored in different
    // codecs so that the listing can tell them apart.
    const std::string first = tsm::test::TextFixture("first.srt", Srt("First stream line"));
    const std::string second = tsm::test::TextFixture("second.srt", Srt("Second stream line"));
    // clang-format off
    return tsm::test::MediaFixture("two-subtitles.mkv", {
        "-f", "lavfi", "-i", "testsrc=s=64x48:r=5:d=2", "-f", "lavfi", "-i", "sine=d=2", "-i", first, "-i", second,
        "-map", "0:v", "-map", "1:a", "-map", "2", "-map", "3", "-c:v", "libx264", "-preset", "ultrafast",
        "-c:a", "aac", "-c:s:0", "srt", "-c:s:1", "ass", "-metadata:s:s:0", "language=ger",
        "-metadata:s:s:1", "language=eng"});
    // clang-format on
}

// Each test writes or fetches a source, lets the helper convert it to a temporary file and takes
// the text back with Take. As Take deletes that file, a test can end by checking that the helper
// left no others behind.
class SubtitleConversionTest : public ::testing::Test {
protected:
    // The program folder is a static setting, so it is set before each test and does not depend on
    // what ran earlier.
    void SetUp() override { CFFmpegHelper::SetPathToTranscoders("/usr/bin/"); }

    // The ASS text written, and the file removed as a caller would.
    static std::string Take(const std::string& path) {
        const std::string text = tsm::test::ReadWholeFile(path);
        std::filesystem::remove(path);
        return text;
    }

    CFFmpegHelper m_Helper{true};
    tsm::test::TempDir m_Dir;
};

TEST_F(SubtitleConversionTest, SrtInCodePage1252BecomesAss) {
    const std::string srt = m_Dir.File("movie.srt");
    // Written byte for byte, since a recoded file would no longer test the code page.
    tsm::test::WriteWholeFile(srt, reinterpret_cast<const unsigned char*>(kCP1252Srt.data()), kCP1252Srt.size());
    struct Case {
        bool force;
        int kind;
        bool formatOption;
    };
    // The input format is forced only when asked, and only for the kinds that have one.
    const Case cases[] = {{true, 1, true}, {false, 1, false}, {true, 8, false}};
    for (const Case& c : cases) {
        // A new capture for each case, so the counts below start from zero.
        Capture capture("TSMM");
        const std::string out = m_Helper.ConvertSubtitles(srt, c.kind, false, c.force, 1252);
        ASSERT_FALSE(out.empty());
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // test for the prefix.
        EXPECT_EQ(out.rfind(tsm::os::TempFolder::Path() + "TSM", 0), 0u) << out;
        EXPECT_TRUE(out.ends_with(".tmp.tsms")) << out;
        const std::string ass = Take(out);
        EXPECT_NE(ass.find("[Script Info]"), std::string::npos);
        // ASS times have hundredths where SRT has thousandths: 00:00:02,500 becomes 0:00:02.50.
        EXPECT_NE(ass.find("Dialogue: 0,0:00:01.00,0:00:02.50,"), std::string::npos) << ass;
        // The same words in UTF-8: byte E9 has become C3 A9, EF is C3 AF, and 80, the euro sign,
        // is E2 82 AC.
        EXPECT_NE(ass.find("Caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC"), std::string::npos) << ass;
        EXPECT_EQ(capture.Count(tsm::log::FINEST, "-sub_charenc WINDOWS-1252 -protocol_whitelist file"), 1);
        // When the option is left out, ffmpeg has to recognise the format itself, and the checks
        // above show that it does.
        EXPECT_EQ(capture.Count(tsm::log::FINEST, " -f srt -sub_charenc"), c.formatOption ? 1 : 0);
        EXPECT_EQ(capture.Count(tsm::log::INFO, "Read in subtitles in "), 1);
    }
    // Take removed the three results, so anything still listed was left by the helper.
    EXPECT_EQ(tsm::test::HelperTemporaryFiles(), std::vector<std::string>());
}

TEST_F(SubtitleConversionTest, ForcedFormatsThisFFmpegKnows) {
    const std::string sami = m_Dir.File("movie.smi");
    tsm::test::WriteWholeFile(sami, reinterpret_cast<const unsigned char*>(kSami.data()), kSami.size());
    const std::string out = m_Helper.ConvertSubtitles(sami, 2, false, true, 65001);
    ASSERT_FALSE(out.empty());
    EXPECT_NE(Take(out).find("Hello from SAMI"), std::string::npos);

    // Rejected at once (VobSub pictures need their .sub file): no file, an empty
    // path, the failure logged. Text formats take anything, and an empty result
    // is the callers' to refuse by its size.
    const std::string garbage = m_Dir.File("broken.idx");
    const std::string bytes = "this is not a subtitle file\n";
    tsm::test::WriteWholeFile(garbage, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // Started after the SAMI conversion, so only the failing call is recorded.
    Capture capture("TSMM");
    EXPECT_EQ(m_Helper.ConvertSubtitles(garbage, 512, false, true, 65001), "");
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to read in subtitles for: " + garbage), 1);
    EXPECT_EQ(tsm::test::HelperTemporaryFiles(), std::vector<std::string>());
}

TEST_F(SubtitleConversionTest, EmbeddedStreamsListedAndExtracted) {
    const std::string video = TwoSubtitleVideo();
    ASSERT_FALSE(video.empty());
    CDBStreamList streams;
    ASSERT_TRUE(m_Helper.GetFileInformationSubtitles(video, streams));
    ASSERT_EQ(streams.size(), 2u);
    const char* const codecs[] = {"subrip", "ass"};
    // Video and sound take indexes 0 and 1, so the subtitles start at 2. Subtracting 2 gives the
    // place in the table of codecs, where the stream stored as "srt" is reported as "subrip".
    int index = 2;
    for (const auto& stream : streams) {
        EXPECT_EQ(stream->Type, 14);
        EXPECT_EQ(stream->StreamIndex, index);
        EXPECT_EQ(stream->Codec, codecs[index - 2]);
        ++index;
    }
    CDBStreamList none;
    // A file without subtitles is a success with an empty list, which callers can tell from a file
    // that could not be read.
    EXPECT_TRUE(m_Helper.GetFileInformationSubtitles(
        tsm::test::MediaFixture("no-subtitles.mkv", {"-f", "lavfi", "-i", "sine=d=1"}), none));
    EXPECT_TRUE(none.empty());

    Capture capture("TSMM");
    const std::string first = m_Helper.ConvertSubtitlesEmbedded(2, video, false);
    const std::string second = m_Helper.ConvertSubtitlesEmbedded(3, video, false);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const std::string firstText = Take(first);
    const std::string secondText = Take(second);
    EXPECT_NE(firstText.find("First stream line"), std::string::npos);
    // Finding the right line is not enough: the other stream's line must be missing, or both could
    // have been merged.
    EXPECT_EQ(firstText.find("Second stream line"), std::string::npos);
    EXPECT_NE(secondText.find("Second stream line"), std::string::npos);
    // The stream index is part of the message, so only the second extraction matches.
    EXPECT_EQ(capture.Count(tsm::log::INFO, "for: " + video + " (3)"), 1);

    // A stream that is not there.
    EXPECT_EQ(m_Helper.ConvertSubtitlesEmbedded(7, video, false), "");
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to read in subtitles for: " + video + " (7)"), 1);
    EXPECT_EQ(tsm::test::HelperTemporaryFiles(), std::vector<std::string>());
}

TEST_F(SubtitleConversionTest, NamesThatWouldBendACommandLine) {
    const std::string video = TwoSubtitleVideo();
    // Spaces, a dash, both kinds of quotes and a $( ) that a shell would run. Each name must reach
    // ffmpeg as one argument, exactly as written.
    for (const std::string name : {"-i x.mkv", "a \"quoted\" $(touch pwned) 'name'.mkv"}) {
        const std::string media = m_Dir.File(name);
        // The same video under a new name, so a failure can only come from the name.
        std::filesystem::copy_file(video, media, std::filesystem::copy_options::overwrite_existing);
        const std::string subtitle = m_Dir.File(name + ".srt");
        const std::string text = Srt("Odd name line");
        tsm::test::WriteWholeFile(subtitle, reinterpret_cast<const unsigned char*>(text.data()), text.size());

        // Both ways of converting are tried, since each passes the input name to ffmpeg.
        const std::string extracted = m_Helper.ConvertSubtitlesEmbedded(2, media, false);
        ASSERT_FALSE(extracted.empty()) << name;
        EXPECT_NE(Take(extracted).find("First stream line"), std::string::npos) << name;
        const std::string converted = m_Helper.ConvertSubtitles(subtitle, 1, false, true, 65001);
        ASSERT_FALSE(converted.empty()) << name;
        EXPECT_NE(Take(converted).find("Odd name line"), std::string::npos) << name;
    }
    // If a shell had run the text inside $( ), touch would have made this file. A bare name lands
    // in the working directory, so that is looked at as well as the test's own folder.
    EXPECT_FALSE(tsm::test::FileExists(m_Dir.File("pwned")));
    EXPECT_FALSE(tsm::test::FileExists(std::filesystem::current_path().string() + "/pwned"));
}

}  // namespace
