// Subtitles of transcodes: the device's style written into the rendered text,
// the rendered, burnt and embedded subtitles run through ffmpeg, and names that
// a filter graph would otherwise split.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Records/DBFuncsText.h"
#include "core/Transcoder/TranscoderCommandTestSupport.h"
#include "support/TempDir.h"

using tsm::test::Probe;
using tsm::test::RunProgram;

using tsm::test::Arguments;
using tsm::test::Contains;
using tsm::test::Join;
using tsm::test::StreamID;

namespace {

// Two styles let a test tell the replaced first one from the second, which must survive. The eight
// X are a placeholder that the code page test swaps for real text, and the line breaks are CRLF so
// that rewritten lines can be told from untouched ones.
const char* const kAss =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 320\r\nPlayResY: 240\r\n\r\n[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, Alignment\r\n"
    "Style: Main,Serif,20,&H0000FF,2\r\nStyle: Other,Serif,22,&H0000FF,2\r\n\r\n[Events]\r\n"
    "Format: Layer, Start, End, Style, Text\r\n"
    "Dialogue: 0,0:00:00.00,0:00:01.80,Main,XXXXXXXX\r\n";

// Binary mode keeps CRLF and code page bytes as they are on disk. A file that can't be opened
// reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The grey values of a region ("w:h:x:y") of one decoded frame.
std::string Pixels(const std::string& path, int frame, const std::string& region) {
    std::string output;
    // The select filter passes only the frame with this number, counted from 0; its comma is
    // escaped because a bare one would end the filter. Raw grey output has one byte per pixel, so
    // "200:40:100:100" gives 200 * 40 = 8000 bytes.
    RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vf",
                "select=eq(n\\," + std::to_string(frame) + "),crop=" + region, "-frames:v", "1", "-f", "rawvideo",
                "-pix_fmt", "gray", "-"},
               &output);
    return output;
}

// The share (percent) of pixels of a region that differ clearly between two files' frames.
int Differing(const std::string& first, const std::string& second, int frame, const std::string& region) {
    const std::string a = Pixels(first, frame, region);
    const std::string b = Pixels(second, frame, region);
    // -1 keeps "nothing to compare" apart from a true 0 percent, and guards the division below
    // against an empty region.
    if (a.empty() || a.size() != b.size()) return -1;
    size_t count = 0;
    // The casts matter where char is signed: grey 250 would read as -6 and seem only 16 away from
    // grey 10 instead of 240. Both files went through a lossy encoder separately, so differences
    // up to 40 count as noise.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])) > 40) ++count;
    // Rounds down: in a region of 12000 pixels, 1199 differing ones give 9 and 1200 give 10.
    return static_cast<int>(count * 100 / a.size());
}

class TranscoderSubtitlesTest : public tsm::test::TranscoderCommandTest {
protected:
    // The new row's ID is looked up again by file and key, so each subtitle that a test adds to
    // one file needs a key of its own.
    long long AddSubtitle(long long fileID, int type, const std::string& key, const std::string& data) {
        db->AddSubtitle(fileID, type, "eng", key, data.data(), static_cast<int>(data.size()));
        return db->GetSubtitleID(fileID, key);
    }
    // The common base of these tests: video encoded as h264, audio copied. Callers change single
    // fields afterwards and add the subtitle part themselves.
    void Video(CDevicesFormatChoice& c, const CDBItemFile& f) {
        c.Video.Codec = "h264";
        c.Video.StreamID = StreamID(f.VideoStreams);
        c.Audio.Codec = "aac";
        c.Audio.StreamID = StreamID(f.AudioStreams);
        c.Audio.Copy = true;
    }
};

TEST_F(TranscoderSubtitlesTest, DeviceStyleReplacesTheFirstStyle) {
    struct Row {
        const char* font;
        int size;
        int colour;
        int encoding;
        const char* style;
    };
    // The first row is taken over unchanged. In the second, the empty font becomes Arial and size
    // 60 becomes 16; in the third, size 7 also becomes 16 and encoding 70000 becomes 0. The colour
    // is written twice, as primary and as secondary colour.
    const Row rows[] = {
        {"DejaVu Sans", 20, 0x00FFFF, 0,
         "Style: Default, DejaVu Sans, 20, &H00FFFF, &H00FFFF, &H000000, &H000000, "
         "0, 0, 0, 1, 1, 0, 2, 10, 10, 10, 0, 1"},
        {"", 60, 0xFFFFFF, 1250,
         "Style: Default, Arial, 16, &HFFFFFF, &HFFFFFF, &H000000, &H000000, "
         "0, 0, 0, 1, 1, 0, 2, 10, 10, 10, 0, 1250"},
        {"Serif", 7, 0x123456, 70000,
         "Style: Default, Serif, 16, &H123456, &H123456, &H000000, &H000000, "
         "0, 0, 0, 1, 1, 0, 2, 10, 10, 10, 0, 0"},
    };
    for (const Row& row : rows) {
        CDBDevice styled;
        styled.SubtitlesFont = row.font;
        styled.SubtitlesSize = row.size;
        styled.SubtitlesColor = row.colour;
        styled.SubtitlesEncoding = row.encoding;
        // A fresh copy for each row, because the style is written into the text itself.
        std::string text = kAss;
        ASSERT_TRUE(CTranscoder::UpdateSubtitleStyle(text, styled));
        // Searching across the line ends proves three things at once: the new style follows the
        // new Format line directly, the old Main line is gone, and Other comes next with its own
        // values.
        EXPECT_NE(text.find(std::string("Encoding\n") + row.style + "\nStyle: Other,Serif,22"), std::string::npos)
            << text;
        // The Format line has to change together with the style: the original names 5 columns,
        // while the new style line carries 19 values.
        EXPECT_NE(text.find("Format: Name, FontName, FontSize, PrimaryColour, SecondaryColour, OutlineColour, "
                            "BackColour, Bold, Italic, Underline, BorderStyle, Outline, Shadow, Alignment, MarginL, "
                            "MarginR, MarginV, AlphaLevel, Encoding\n"),
                  std::string::npos);
        // Lines outside the styles keep their CRLF, whereas the rewritten ones end in a bare line
        // feed.
        EXPECT_NE(text.find("Format: Layer, Start, End, Style, Text\r\n"), std::string::npos);
    }
    // A text without styles is left as it is.
    std::string bare = "Dialogue: 0,0:00:00.00,0:00:01.00,Default,x\n";
    // False tells the caller that no style was found and nothing was written.
    EXPECT_FALSE(CTranscoder::UpdateSubtitleStyle(bare, CDBDevice()));
    EXPECT_EQ(bare, "Dialogue: 0,0:00:00.00,0:00:01.00,Default,x\n");
}

TEST_F(TranscoderSubtitlesTest, StyledSubtitleSizesAreScaled) {
    std::string text = kAss;
    // The number is a percentage of the old size: 20 becomes 30 and 22 becomes 33. Unlike
    // UpdateSubtitleStyle, this keeps every style's name, font and colour.
    CTranscoder::UpdateSubtitleFormat(text, 150);
    EXPECT_NE(text.find("\r\nStyle: Main,Serif,30,&H0000FF,2\r\nStyle: Other,Serif,33,&H0000FF,2\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Dialogue: 0,0:00:00.00,0:00:01.80,Main,XXXXXXXX\r\n"), std::string::npos);
    // The blank lines between the sections of the source text are dropped on the way.
    EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
}

TEST_F(TranscoderSubtitlesTest, SubtitleStreamOptions) {
    struct Row {
        const char* mode;
        long long id;  // 1: a subtitle stream of the file
        const char* options;
        bool graph;
    };
    auto file = Library(tsm::test::H264File());
    ASSERT_TRUE(file);
    const long long video = StreamID(file->VideoStreams);
    // "libass" gets -sn because its text is drawn into the picture, not carried as a stream. The
    // IDs 5 and 999999 belong to no stream of the file, so nothing is mapped for them. Only a real
    // stream is copied with -map or laid over the video, and only burning reports a filter graph.
    const Row rows[] = {
        {"drop", 0, "-sn", false},
        {"libass", 5, "-sn", false},
        {"embed", 0, "-sn", false},
        {"embed", 5, "", false},
        {"mov_text", 999999, "", false},
        {"mov_text", 1, "-c:s copy -map 0:1", false},
        {"burn", 1, "-filter_complex [0:0][0:1]overlay,yadif,format=yuv420p[v] -map [v]", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        CDevicesFormatChoice choice;
        choice.Video.StreamID = video;
        choice.Subtitle.Codec = row.mode;
        // The audio stream stands for a subtitle stream: only its index is read.
        choice.Subtitle.ID = row.id == 1 ? StreamID(file->AudioStreams) : row.id;
        // Starts as the opposite of the expected value, so a call that never sets it fails the
        // check below.
        bool graph = !row.graph;
        EXPECT_EQ(Join(transcoder.BuildCommandLineFFmpegSubtitle(choice, graph)), row.options);
        EXPECT_EQ(graph, row.graph);
    }
}

// The same video is encoded without and with the subtitle, so what differs between the two outputs
// comes from the rendered text.
TEST_F(TranscoderSubtitlesTest, RenderedSubtitleChangesTheFrameItShowsOn) {
    auto file = Library(tsm::test::H264File());
    ASSERT_TRUE(file);
    const long long subtitle = AddSubtitle(file->ID, 1, "/library/movie.srt", kAss);
    ASSERT_GT(subtitle, 0);
    device.SubtitlesFont = "DejaVu Sans";
    device.SubtitlesSize = 40;
    device.SubtitlesColor = 0x00FFFF;

    std::map<std::string, std::string> outputs;
    for (const char* mode : {"drop", "libass"}) {
        CDevicesFormatChoice choice;
        Video(choice, *file);
        choice.Subtitle.Codec = mode;
        choice.Subtitle.ID = subtitle;
        const std::string output = media.File(std::string(mode) + ".ts");
        std::string tempFile;
        const Arguments line =
            transcoder.BuildCommandLine(*file, output, device, Format("mpegts"), choice, *devices, &tempFile);
        EXPECT_TRUE(Contains(line, {"-sn"}));
        // Only "libass" writes a subtitle file. Its path comes back through tempFile, and the name
        // begins with the IDs of file and subtitle; rfind with position 0 tests just that
        // beginning.
        if (std::string(mode) == "libass") {
            const std::string name = std::filesystem::path(tempFile).filename().string();
            EXPECT_EQ(name.rfind("TSM_" + std::to_string(file->ID) + "_" + std::to_string(subtitle) + "_", 0), 0u);
            EXPECT_TRUE(Contains(
                line, {"-filter:v", "yadif, format=yuv420p, subtitles=f=" + CTranscoder::EscapeFilterValue(tempFile)}))
                << Join(line);
            EXPECT_NE(ReadAll(tempFile).find("Style: Default, DejaVu Sans, 40, &H00FFFF"), std::string::npos);
        } else {
            EXPECT_TRUE(tempFile.empty());
        }
        ASSERT_EQ(Encode(line), 0);
        // Removed only after the encode, since ffmpeg opens the file while it runs. Deleting it is
        // left to the caller of BuildCommandLine.
        if (!tempFile.empty()) std::remove(tempFile.c_str());
        outputs[mode] = output;
    }
    // The text stands at the bottom from 0 to 1.8 s: shown on frame 10, gone on frame 48.
    const char* const bottom = "240:50:40:185";
    // The region is 240 * 50 = 12000 pixels, so 10 percent means at least 1200 clearly changed
    // ones. The second check allows 1 percent because the two encodes needn't match exactly once
    // the text is gone.
    EXPECT_GE(Differing(outputs["drop"], outputs["libass"], 10, bottom), 10);
    EXPECT_LE(Differing(outputs["drop"], outputs["libass"], 48, bottom), 1);
}

TEST_F(TranscoderSubtitlesTest, EachTranscodeHasItsOwnSubtitleFileInTheDeviceCodePage) {
    auto file = Library(tsm::test::H264File());
    ASSERT_TRUE(file);
    // Stored in the device's code page: "Łódź" in windows-1250.
    std::string text = kAss;
    // The eight placeholder bytes become four, one for each letter in windows-1250.
    text.replace(text.find("XXXXXXXX"), 8, "\xA3\xF3\x64\x9F");
    const long long subtitle = AddSubtitle(file->ID, 1, "/library/cp1250.srt", text);
    device.SubtitlesEncoding = 1250;
    CDevicesFormatChoice choice;
    Video(choice, *file);
    choice.Subtitle.Codec = "libass";
    choice.Subtitle.ID = subtitle;
    std::string first;
    std::string second;
    // Built twice from the same input: the paths must differ, or two transcodes of one film would
    // write over and delete each other's subtitles.
    const std::string filter = transcoder.BuildCommandLineFFmpegSubtitle(file->ID, choice, device, first);
    transcoder.BuildCommandLineFFmpegSubtitle(file->ID, choice, device, second);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    // The result starts with a comma because it is appended to the other video filters. charenc is
    // needed as the file isn't UTF-8, which the subtitles filter would otherwise expect.
    EXPECT_EQ(filter, ", subtitles=f=" + CTranscoder::EscapeFilterValue(first) +
                          ":charenc=" + CDBFuncsText::GetCodepageName(1250));
    const std::string written = ReadAll(first);
    EXPECT_NE(written.find("\xA3\xF3\x64\x9F"), std::string::npos);
    // The code page also ends the style line, as the value of its Encoding column.
    EXPECT_NE(written.find(", 1250\n"), std::string::npos);
    // Masks out the bits for other users: none of read, write or execute may be set on the file.
    EXPECT_EQ(std::filesystem::status(first).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);
    std::remove(second.c_str());

    // Without a code page of its own the device reads the configured default,
    // and the file is written as UTF-8, which the encoder reads untold.
    CDBConfig::GetDB(true, false)->SetDefaultCodepage(1250);
    device.SubtitlesEncoding = 0;
    std::string utf8;
    const std::string plain = transcoder.BuildCommandLineFFmpegSubtitle(file->ID, choice, device, utf8);
    EXPECT_EQ(plain, ", subtitles=f=" + CTranscoder::EscapeFilterValue(utf8));
    // The stored windows-1250 text was converted: its four bytes are now seven, two for each
    // accented letter and one for the d.
    EXPECT_NE(ReadAll(utf8).find("\xC5\x81\xC3\xB3\x64\xC5\xBA"), std::string::npos);
    std::remove(utf8.c_str());

    // A track the library converted is UTF-8 whatever the code pages say: the
    // device's file holds it in the device's code page, the default's as it is.
    std::string converted = kAss;
    converted.replace(converted.find("XXXXXXXX"), 8, "\xC5\x81\xC3\xB3\x64\xC5\xBA");
    CDevicesFormatChoice utf8Choice = choice;
    // Stored under another key, so the file now has two subtitles and the windows-1250 one stays
    // in use for the encode at the end.
    utf8Choice.Subtitle.ID = AddSubtitle(file->ID, 1, "/library/utf8.srt", converted);
    std::string asStored;
    transcoder.BuildCommandLineFFmpegSubtitle(file->ID, utf8Choice, device, asStored);
    EXPECT_NE(ReadAll(asStored).find("\xC5\x81\xC3\xB3\x64\xC5\xBA"), std::string::npos);
    std::remove(asStored.c_str());
    // The same UTF-8 track now goes the other way, from seven bytes back to the four of
    // windows-1250.
    device.SubtitlesEncoding = 1250;
    std::string inDevicePage;
    transcoder.BuildCommandLineFFmpegSubtitle(file->ID, utf8Choice, device, inDevicePage);
    EXPECT_NE(ReadAll(inDevicePage).find("\xA3\xF3\x64\x9F"), std::string::npos);
    std::remove(inDevicePage.c_str());

    const std::string output = media.File("cp1250.ts");
    std::string tempFile;
    // The device is still set to 1250, so this encode shows that ffmpeg really accepts the charenc
    // option and the bytes in the file, not just that the text of the filter looks right.
    const Arguments line =
        transcoder.BuildCommandLine(*file, output, device, Format("mpegts"), choice, *devices, &tempFile);
    EXPECT_EQ(Encode(line), 0);
    std::remove(tempFile.c_str());
    std::remove(first.c_str());
}

// The filter of a rendered subtitle names its file through two levels of
// escaping; ffmpeg must find exactly that file whatever its name holds.
TEST_F(TranscoderSubtitlesTest, FilterEscapingKeepsAwkwardNames) {
    const std::string source = tsm::test::H264File();
    ASSERT_FALSE(source.empty());
    // A colon separates filter options, comma and semicolon split filters and chains, and brackets
    // mark labels. Quote and backslash are the escape characters themselves, and a leading space
    // could be trimmed. The last name would matter to a shell.
    const char* const names[] = {"a:b.ass",         "it's.ass",  "x,y;z.ass",     "[v] in.ass",
                                 "back\\slash.ass", " lead.ass", "$(x) \"q\".ass"};
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        // A numbered folder for each name keeps the awkward characters in the last part of the
        // path and the outputs apart.
        const std::string folder = media.File("escape-" + std::to_string(i));
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + names[i];
        std::ofstream(path, std::ios::binary) << kAss;
        const std::string output = folder + "/out.ts";
        // The subtitles filter fails the whole run when it can't open its file, so exit code 0
        // shows that the escaped path came out as the real one. Half a second of video is enough
        // for that.
        EXPECT_EQ(Encode({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + source, "-t", "0.5",
                          "-filter:v", "yadif, format=yuv420p, subtitles=f=" + CTranscoder::EscapeFilterValue(path),
                          "-an", "-f", "mpegts", "file:" + output}),
                  0);
        EXPECT_TRUE(std::filesystem::exists(output));
    }
}

TEST_F(TranscoderSubtitlesTest, PictureSubtitleIsBurntIn) {
    // A white box shown for the first 0.9 s, muxed by spumux into a DVD program stream.
    const std::string source = tsm::test::PalFile();
    ASSERT_FALSE(source.empty());
    const std::string picture = media.File("box.png");
    // A single white frame of 200x40 pixels, the same size as the region compared at the end.
    ASSERT_TRUE(RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "color=c=white:s=200x40",
                            "-frames:v", "1", picture}));
    const std::string control = media.File("spu.xml");
    std::ofstream(control) << "<subpictures format=\"PAL\"><stream><spu start=\"00:00:00.00\" end=\"00:00:00.90\" "
                              "image=\""
                           << picture << "\" xoffset=\"100\" yoffset=\"100\"/></stream></subpictures>";
    const std::string muxed = media.File("spu.mpg");
    // spumux reads the video from standard input and writes to standard output, hence the shell.
    // The paths are passed as $0, $1 and $2 rather than pasted into the script, so the shell
    // doesn't interpret them, and exec makes spumux's exit status the result.
    ASSERT_TRUE(
        RunProgram({"/bin/sh", "-c", "exec /usr/bin/spumux -s0 \"$0\" < \"$1\" > \"$2\"", control, source, muxed}));
    auto file = Library(muxed);
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->SubtitleStreams.empty());
    // The filter graph names streams by their index in the container. They are read from the
    // imported file because the order in a muxed program stream isn't fixed.
    const int videoIndex = file->VideoStreams.front()->StreamIndex;
    const int subtitleIndex = file->SubtitleStreams.front()->StreamIndex;

    std::map<std::string, std::string> outputs;
    for (const char* mode : {"drop", "burn"}) {
        CDevicesFormatChoice choice;
        Video(choice, *file);
        choice.Audio.Codec = "ac3";
        choice.Subtitle.Codec = mode;
        choice.Subtitle.ID = StreamID(file->SubtitleStreams);
        const std::string output = media.File(std::string("spu-") + mode + ".ts");
        const Arguments line = transcoder.BuildCommandLine(*file, output, device, Format("mpegts"), choice, *devices);
        if (std::string(mode) == "burn") {
            const std::string graph = "[0:" + std::to_string(videoIndex) + "][0:" + std::to_string(subtitleIndex) +
                                      "]overlay,yadif,format=yuv420p[v]";
            // The graph's output [v] has to be mapped by name. Deinterlacing and pixel format move
            // into the graph, because ffmpeg refuses -filter:v on a stream that comes out of
            // -filter_complex.
            EXPECT_TRUE(Contains(line, {"-y", "-filter_complex", graph, "-map", "[v]", "-c:v", "h264"})) << Join(line);
            EXPECT_FALSE(Contains(line, {"-filter:v"}));
        }
        ASSERT_EQ(Encode(line), 0);
        auto probe = Probe(output);
        EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
        EXPECT_EQ(probe["streams.stream.1.codec_name"], "ac3");
        // If the untouched source video were mapped beside [v], a third stream would show up here.
        EXPECT_EQ(probe.count("streams.stream.2.codec_name"), 0u) << "one video stream";
        outputs[mode] = output;
    }
    // The white box stands at 100,100 until 0.9 s.
    const char* const box = "200:40:100:100";
    // At PAL's 25 frames per second, frame 5 lies at 0.2 s, inside the box's time, and frame 24 at
    // 0.96 s, just after it. Half of the 8000 pixels must differ while the box is shown.
    EXPECT_GE(Differing(outputs["drop"], outputs["burn"], 5, box), 50);
    EXPECT_LE(Differing(outputs["drop"], outputs["burn"], 24, box), 1);
}

TEST_F(TranscoderSubtitlesTest, ExternalSubtitleIsEmbeddedIntoMatroska) {
    auto file = Library(tsm::test::H264File());
    ASSERT_TRUE(file);
    const std::string folder = media.File("embed");
    std::filesystem::create_directories(folder);
    // This path is a plain argument for ffmpeg, not part of a filter, so it is expected on the
    // command line without escaping.
    const std::string srt = folder + "/-it's [a,b] $(x) \"q\":1.srt";
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n";
    // An external subtitle's key is its file.
    const long long subtitle = AddSubtitle(file->ID, 1, srt, "x");

    CDevicesFormatChoice choice;
    Video(choice, *file);
    // Only the embedding is under test, so the video is copied instead of encoded.
    choice.Video.Copy = true;
    choice.Subtitle.Codec = "embed";
    choice.Subtitle.ID = subtitle;
    const std::string output = folder + "/out.mkv";
    const Arguments line =
        transcoder.BuildCommandLine(*file, output, device, Format("matroska,webm"), choice, *devices);
    // The whitelist limits this second input to local files, and the "file:" prefix keeps ffmpeg
    // from reading a colon in the path as the end of a protocol name.
    EXPECT_TRUE(Contains(line, {"-protocol_whitelist", "file", "-i", "file:" + srt})) << Join(line);
    // Inputs count from 0 and the film is the first, so 1:0 is the only stream of the subtitle
    // file.
    EXPECT_TRUE(Contains(line, {"-map", "1:0", "-c:s", "copy", "-dn", "-f", "matroska"})) << Join(line);
    ASSERT_EQ(Encode(line), 0);
    auto probe = Probe(output);
    EXPECT_EQ(probe["format.format_name"], "matroska,webm");
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(probe["streams.stream.2.codec_name"], "subrip");

    // Without a file to embed there is no second input and nothing maps it.
    Run("UPDATE Subtitles SET SubtitleFile='' WHERE ID=" + std::to_string(subtitle));
    // The choice still asks for the same embedded subtitle; only the database row has changed. The
    // builder therefore has to look at the stored file name on each call.
    const Arguments without =
        transcoder.BuildCommandLine(*file, output, device, Format("matroska,webm"), choice, *devices);
    EXPECT_FALSE(Contains(without, {"1:0"}));
    // The film itself is the one input left.
    EXPECT_EQ(std::count(without.begin(), without.end(), "-i"), 1);
}

}  // namespace
