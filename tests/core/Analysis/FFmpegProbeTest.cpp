// The stream information of generated media files, compared field by field with
// what ffprobe reports for the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// Generates small media files, lets the helper fill a record for each and compares it with
// ffprobe's answers, so most expected values come from FFmpeg itself and not from constants.
// Fixtures supplies the files and their expected types. Probe returns a flat map with keys such as
// "streams.stream.0.codec_name", which ExpectSameStreams walks stream by stream, using small
// converters for numbers, text and rates. The remaining tests cover a container name already in
// the record and inputs the helper refuses although ffprobe reports on them.
const char* kSubtitles = "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n2\n00:00:00,500 --> 00:00:01,000\nWorld\n\n";

// The name is also the output file's name, and ffmpeg picks the container from its extension.
// Empty arguments mark a text fixture that is written directly instead of generated.
struct Fixture {
    const char* name;
    std::vector<std::string> arguments;
    int type;  // 0: refused
};

std::vector<Fixture> Fixtures() {
    // Written first, because two of the files below take this path as an ffmpeg input.
    const std::string srt = tsm::test::TextFixture("subs.srt", kSubtitles);
    const std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1"};
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"};
    // Takes the first list by value, so shared parts such as the video source can be reused
    // unchanged. The order matters: ffmpeg wants the inputs before the options of the output.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // Source of "wide.mkv", which copies this stream without encoding it again. Only the
    // container's aspect changes there, while the picture data keeps its own pixel shape.
    const std::string plain = tsm::test::MediaFixture("plain.mkv", join(video, h264));
    return {
        // Video with audio and two subtitle streams carrying language and title tags.
        {"video.mkv",
         join(join(join(video, tone),
                   {"-i", srt, "-i", srt, "-map", "0:v", "-map", "1:a", "-map", "2:s", "-map", "3:s"}),
              join(h264, {"-c:a", "aac", "-c:s:0", "srt", "-c:s:1", "ass", "-metadata:s:a:0", "language=eng",
                          "-metadata:s:s:0", "language=ger", "-metadata:s:s:0", "title=Deutsch", "-metadata:s:s:1",
                          "language=fre", "-disposition:s:1", "forced"})),
         11},
        {"clip.mp4", join(join(join(video, tone), {"-i", srt}), join(h264, {"-c:a", "aac", "-c:s", "mov_text"})), 11},
        // A cover picture does not make music a video.
        {"cover.mp3",
         join(tone, {"-f",
                     "lavfi",
                     "-i",
                     "color=c=red:size=64x64:duration=0.04",
                     "-map",
                     "0:a",
                     "-map",
                     "1:v",
                     "-frames:v",
                     "1",
                     "-c:a",
                     "libmp3lame",
                     "-c:v",
                     "mjpeg",
                     "-pix_fmt",
                     "yuvj420p",
                     "-disposition:v",
                     "attached_pic",
                     "-id3v2_version",
                     "3",
                     "-metadata",
                     "title=Song"}),
         10},
        {"music.mp4", join(tone, {"-c:a", "aac"}), 10},
        {"pcm.wav", join(tone, {"-ac", "2", "-c:a", "pcm_s16le"}), 10},
        {"pcm24.mkv", {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=1", "-c:a", "pcm_s24le"}, 10},
        {"pcm8.mkv", {"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=1", "-c:a", "pcm_u8"}, 10},
        // 720x576 with 16/15 pixels shows as 4:3.
        {"anamorphic.mpg",
         {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=1", "-vf", "setsar=16/15", "-c:v", "mpeg2video",
          "-b:v", "400k"},
         11},
        {"ntsc.mp4", join({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001:duration=1"}, h264), 11},
        // The container's display size disagrees with the picture's own pixel shape.
        {"wide.mkv", {"-i", plain, "-c", "copy", "-aspect", "21:9"}, 11},
        {"odd.mkv", join({"-f", "lavfi", "-i", "testsrc=size=98x54:rate=7:duration=1", "-vf", "setsar=5/3"}, h264), 11},
    };
}

// Base 0 lets strtoll read both decimal values and the hexadecimal codec tags. A missing key or a
// text such as "N/A" gives 0.
long long Number(const std::map<std::string, std::string>& probe, const std::string& key) {
    auto found = probe.find(key);
    return found == probe.end() ? 0 : std::strtoll(found->second.c_str(), nullptr, 0);
}

// A missing key and an empty value look the same, which suits the record: a stream without a
// language tag has an empty language.
std::string Text(const std::map<std::string, std::string>& probe, const std::string& key) {
    auto found = probe.find(key);
    return found == probe.end() ? "" : found->second;
}

// Turns a fraction into thousandths and cuts off the rest: "30000/1001" is 29.97002..., so 29970,
// and "25/1" is 25000. "0/0" gives 0 instead of a division by zero, which the caller takes as no
// rate.
int Rate(const std::string& text) {
    int num = 0, den = 0;
    if (std::sscanf(text.c_str(), "%d/%d", &num, &den) != 2 || num == 0 || den == 0) return 0;
    return static_cast<int>(static_cast<double>(num) / den * 1000.0);
}

// Searches by the stream's number within the whole file, not by its position in the list: the
// audio stream of a file may be the only one in its list and still have index 1. The pointer
// belongs to the record and is null when no stream has that number.
const CDBStream* Find(const CDBStreamList& list, int index) {
    for (const auto& stream : list)
        if (stream->StreamIndex == index) return stream.get();
    return nullptr;
}

// An ASSERT in here leaves only this function, not the calling test, which then goes on with its
// own checks.
void ExpectSameStreams(const CDBItemFile& file, const std::map<std::string, std::string>& probe) {
    const int count = static_cast<int>(Number(probe, "format.nb_streams"));
    // Without a stream the loop would compare nothing and pass.
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        auto value = [&](const char* key) { return Text(probe, prefix + key); };
        auto number = [&](const char* key) { return Number(probe, prefix + key); };
        SCOPED_TRACE(prefix + value("codec_name"));
        const std::string kind = value("codec_type");
        // Whatever is neither audio nor video is looked for among the subtitles, so a stream of
        // another kind would fail the null check below.
        const CDBStream* stream = Find(kind == "audio"   ? file.AudioStreams
                                       : kind == "video" ? file.VideoStreams
                                                         : file.SubtitleStreams,
                                       i);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->Type, kind == "audio" ? 10 : kind == "video" ? 11 : 14);
        EXPECT_EQ(stream->Codec, value("codec_name"));
        EXPECT_EQ(stream->FourCCTag, number("codec_tag"));
        EXPECT_EQ(stream->StreamLanguage, value("tags.language"));
        EXPECT_EQ(stream->Description, value("tags.title"));
        // Both sides are reduced to true or false, so a bit set without reason fails just like a
        // missing one. The second subtitle of "video.mkv" covers the forced bit and "cover.mp3"
        // the picture bit.
        EXPECT_EQ((stream->StreamDisposition & 0x001) != 0, number("disposition.default") == 1);
        EXPECT_EQ((stream->StreamDisposition & 0x040) != 0, number("disposition.forced") == 1);
        EXPECT_EQ((stream->StreamDisposition & 0x400) != 0, number("disposition.attached_pic") == 1);
        if (kind == "audio") {
            EXPECT_EQ(stream->Samplerate, number("sample_rate"));
            EXPECT_EQ(stream->Channels, number("channels"));
            // Raw PCM without a stated rate gets the rate its samples make.
            const long long bits = value("codec_name") == "pcm_s24le" ? 24 : value("codec_name") == "pcm_u8" ? 8 : 0;
            const long long stated = number("bit_rate");
            // For "pcm24.mkv" this is 48000 * 1 * 24 = 1152000, for "pcm8.mkv" 8000 * 1 * 8 =
            // 64000. Any other codec has 0 bits here, so without a stated rate the record must
            // hold 0.
            EXPECT_EQ(stream->Bitrate, stated ? stated : number("sample_rate") * number("channels") * bits);
        }
        if (kind == "video") {
            EXPECT_EQ(stream->Width, number("width"));
            EXPECT_EQ(stream->Height, number("height"));
            // Number would turn a missing level into 0, which could pass for a real one, so
            // absence is tested separately and expects -99.
            EXPECT_EQ(stream->Level, value("level").empty() ? -99 : number("level"));
            EXPECT_EQ(stream->Bitrate, number("bit_rate"));
            const int average = Rate(value("avg_frame_rate"));
            // The average rate comes first; the other one counts only when the average is missing
            // or "0/0".
            EXPECT_EQ(stream->Framerate, average ? average : Rate(value("r_frame_rate")));
            // If ffprobe gives no ratio, sscanf stores nothing and the record is expected to hold
            // 0 for both parts.
            int num = 0, den = 0;
            std::sscanf(value("display_aspect_ratio").c_str(), "%d:%d", &num, &den);
            EXPECT_EQ(stream->AspectRatioNum, num);
            EXPECT_EQ(stream->AspectRatioDen, den);
        }
    }
    // The loop shows that each stream of ffprobe is in the record; the sum shows that the record
    // holds no others.
    EXPECT_EQ(static_cast<int>(file.AudioStreams.size() + file.VideoStreams.size() + file.SubtitleStreams.size()),
              count);
}

TEST(FFmpegProbeTest, FilesAreDescribedAsFFprobeDescribesThem) {
    CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
    CFFmpegHelper helper(true);
    std::vector<Fixture> fixtures = Fixtures();
    // The one refused file. Having no arguments, it takes the text branch below.
    fixtures.push_back({"subs.srt", {}, 0});
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const std::string path = fixture.arguments.empty() ? tsm::test::TextFixture("subs.srt", kSubtitles)
                                                           : tsm::test::MediaFixture(fixture.name, fixture.arguments);
        ASSERT_FALSE(path.empty());
        const auto probe = tsm::test::Probe(path);
        ASSERT_FALSE(probe.empty());

        Capture capture;
        CDBItemFile file;
        // For the refused file this is false, but the record is still compared afterwards: the
        // result tells about the type, not about whether streams were read.
        EXPECT_EQ(helper.GetFileInformation(path, false, &file, 1), fixture.type != 0);
        EXPECT_EQ(file.Type, fixture.type);
        ExpectSameStreams(file, probe);
        if (fixture.type == 0) {
            // Subtitles alone are no media; their streams stay in the record.
            EXPECT_EQ(capture.Count(SEVERE, "Unknown file type - no streams found!"), 1);
            continue;
        }
        EXPECT_EQ(file.Container, Text(probe, "format.format_name"));
        // ffprobe prints seconds, the record counts microseconds. Rounding is needed because a
        // decimal fraction times 1e6 can land just below the whole number, and cutting it off
        // would lose one.
        EXPECT_EQ(file.Duration, std::llround(std::strtod(Text(probe, "format.duration").c_str(), nullptr) * 1e6));
        EXPECT_EQ(file.Bitrate, Number(probe, "format.bit_rate"));
        EXPECT_EQ(capture.Count(INFO, "Starting to get FFmpeg information for: " + path), 1);
        EXPECT_EQ(capture.Count(INFO, "Finished getting FFmpeg information for: " + path), 1);
    }
}

TEST(FFmpegProbeTest, TheContainerNameOfTheRecordIsKept) {
    CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
    const std::string path = tsm::test::MediaFixture(
        "music.mp4", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "aac"});
    CFFmpegHelper helper(true);
    CDBItemFile file;
    // FFmpeg's own name for this format is a comma-separated list of several names, so replacing
    // the preset value would show.
    file.Container = "mp4";
    ASSERT_TRUE(helper.GetFileInformation(path, true, &file, 1));
    EXPECT_EQ(file.Container, "mp4");
}

// A text that only starts with a bracket passes for lyrics with a score of 5; the
// ADP detector takes any data whose 32-byte blocks begin with two repeated pairs.
TEST(FFmpegProbeTest, WeakAndUnreliableDetectionsAreRefused) {
    CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
    std::string adp;
    for (int block = 0; block < 128; ++block) {
        // The cast keeps only the low byte, so the value wraps around: block 16 gives 272, stored
        // as 16.
        const char value = static_cast<char>(block * 17);
        // Four bytes of pairs and 28 of filling make 32 per block, 4096 in all. The braces build
        // the string from single characters, so the zero byte of block 0 is kept and doesn't end
        // the text.
        adp += std::string{value, '3', value, '3'} + std::string(28, static_cast<char>(block * 7 + 1));
    }
    const struct {
        std::string path, message;
    } cases[] = {
        {tsm::test::TextFixture("weak.dat", "[not a lyric line]\n"),
         "FFmpeg: Format not detected reliably in file (5): "},
        {tsm::test::TextFixture("adp.dat", adp), "FFmpeg: Format not detected reliably in file: "},
        {tsm::test::TextFixture("lyrics.lrc", "[00:01.00]Hello\n"), "Unknown file type - no streams found!"},
    };
    CFFmpegHelper helper(true);
    for (const auto& c : cases) {
        // An answer from ffprobe shows that FFmpeg itself takes the file for some format, so the
        // refusal below is the helper's own decision.
        const auto probe = tsm::test::Probe(c.path);
        ASSERT_FALSE(probe.empty()) << c.path;
        Capture capture;
        CDBItemFile file;
        EXPECT_FALSE(helper.GetFileInformation(c.path, false, &file, 1));
        EXPECT_EQ(file.Type, 0);
        // A message ending in a space is followed by the path in the log, so the path is appended
        // before counting; the lyrics message stands alone.
        const bool named = c.message.back() == ' ';
        EXPECT_EQ(capture.Count(SEVERE, named ? c.message + c.path : c.message), 1) << c.path;
        // Counts all severe messages, so a refusal must report one reason and not add the missing
        // streams as a second.
        EXPECT_EQ(capture.Count(SEVERE), 1) << c.path;
    }
}

}  // namespace
