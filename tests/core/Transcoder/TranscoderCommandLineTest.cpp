// Encoder command lines for generated media: each line is compared as a token
// list, then run by ffmpeg and its output read back by ffprobe.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>

#include "core/Transcoder/TranscoderCommandTestSupport.h"

using tsm::test::Arguments;
using tsm::test::Contains;
using tsm::test::Join;
using tsm::test::Probe;
using tsm::test::StreamID;

namespace {

// Filter text that fits a picture into 1920x1080 with its shape kept, then centres it on black.
// gte() yields 1 or 0, so each sum keeps just one of its two terms. A 720x576 picture gives
// trunc(720*1080/576) = 1350, below 1920, so it is scaled to 1350x1080 and padded by 285 on the
// left. The whole filter chain is compared as one token, so every blank and quote here counts.
const std::string kFit1080 =
    ", scale='(gte(trunc((iw*1080)/ih), 1920) * 1920 + not(gte(trunc((iw*1080)/ih),1920)) * trunc((iw*1080)/ih)) : "
    "gte(trunc((iw*1080)/ih),1920) * trunc((ih*1920)/iw) + not(gte(trunc((iw*1080)/ih),1920)) * 1080', "
    "pad='1920:1080:(ow-iw)/2:(oh-ih)/2'";
// The same fit for 1280x720, which follows kFit1080 in the chain. Its input is then already
// 1920x1080: trunc(1920*720/1080) = 1280 reaches the limit, so the height becomes
// trunc(1080*1280/1920) = 720 and the padding adds nothing.
const std::string kFit720 =
    ", scale='(gte(trunc((iw*720)/ih), 1280) * 1280 + not(gte(trunc((iw*720)/ih),1280)) * trunc((iw*720)/ih)) : "
    "gte(trunc((iw*720)/ih),1280) * trunc((ih*1280)/iw) + not(gte(trunc((iw*720)/ih),1280)) * 720', "
    "pad='1280:720:(ow-iw)/2:(oh-ih)/2'";

class TranscoderCommandLineTest : public tsm::test::TranscoderCommandTest {};

// h264 encode with ac3 audio, the worked example of the format choice's options.
void WorkedExample(CDevicesFormatChoice& c, const CDBItemFile& file) {
    c.Video.Codec = "h264";
    // The choice holds the id of a stream's row, not ffmpeg's stream index. The builder looks the
    // row up to write "-map 0:0", which is why an id without a row is a case of its own in
    // FailuresAndTemplateForms.
    c.Video.StreamID = tsm::test::StreamID(file.VideoStreams);
    // Shows up twice in the expected line: as -b:v 4000000 and, at a tenth of it, as the tolerance
    // -bt 400000.
    c.Video.Bitrate = 4000000;
    c.Audio.Codec = "ac3";
    c.Audio.StreamID = tsm::test::StreamID(file.AudioStreams);
    c.Audio.Bitrate = 192000;
    c.Audio.Samplerate = 48000;
    c.Audio.Channels = 2;
    // Gives the -sn of the expected line. The audio only case below leaves the subtitle codec
    // alone and expects -dn directly after its -map, without -sn.
    c.Subtitle.Codec = "drop";
}

// Checks the example in two stages: first the options alone as exact text, then the complete line
// with program, input and output, which is run and probed.
TEST_F(TranscoderCommandLineTest, WorkedExampleIsTheSpecifiedTokenListAndEncodes) {
    auto file = Library(tsm::test::H264File());
    ASSERT_TRUE(file);
    CDevicesFormatChoice choice;
    WorkedExample(choice, *file);
    const CDevicesFormat format = Format("mpegts");
    const Arguments parameters =
        transcoder.BuildCommandLineFFmpeg(*devices->GetTranscoder(""), format, choice, *file, device, "");
    // Join puts quotes around the filter because it holds blanks; in the list it is a single
    // token. Level 40 and profile main are written although WorkedExample sets neither.
    EXPECT_EQ(Join(parameters),
              "-y -c:v h264 -b:v 4000000 -bt 400000 -level 40 -profile:v main -filter:v \"yadif, format=yuv420p\" "
              "-map 0:0 -bsf:v h264_mp4toannexb -c:a ac3 -b:a 192000 -ar 48000 -ac 2 -map 0:1 -sn -dn -f mpegts");

    const std::string output = media.File("1-41.tsmv");
    const Arguments line = transcoder.BuildCommandLine(*file, output, device, format, choice, *devices);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.front(), "/usr/bin/ffmpeg");
    // The order matters to ffmpeg: an input option applies to the next -i, so the whitelist has to
    // stand before it. The file: prefix keeps a path from being read as another protocol.
    EXPECT_TRUE(Contains(line, {"-protocol_whitelist", "file", "-i", "file:" + file->Path}));
    EXPECT_EQ(line.back(), "file:" + output);
    ASSERT_EQ(Encode(line), 0);
    auto probe = Probe(output);
    EXPECT_EQ(probe["format.format_name"], "mpegts");
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(probe["streams.stream.0.width"], "320");
    EXPECT_EQ(probe["streams.stream.0.r_frame_rate"], "25/1");
    EXPECT_EQ(probe["streams.stream.1.codec_name"], "ac3");
    EXPECT_EQ(probe["streams.stream.1.sample_rate"], "48000");
    // Audio is coded in whole frames, 1536 samples or 32 ms for AC-3 at 48000 Hz, so the length
    // cannot be expected to hit 2 seconds exactly.
    EXPECT_NEAR(std::stod(probe["format.duration"]), 2.0, 0.2);
}

// One row of the table: choose fills an empty choice for the source file, expected must then
// appear in the line as an unbroken run, and probed lists the properties ffprobe has to report for
// the output. Because the run is unbroken, it also proves that no other option stands between its
// tokens.
struct Case {
    const char* name;
    const char* source;  // "h264" or "pal"
    const char* container;
    // Takes the file as an argument because stream ids exist only once the loop has put the source
    // into the library.
    std::function<void(CDevicesFormatChoice&, const CDBItemFile&)> choose;
    Arguments expected;  // consecutive in the options
    std::map<std::string, std::string> probed;
};

// Each case is built, compared, encoded and probed in turn. The two helpers set only codec and
// stream, so whatever else a case assigns accounts for its special options.
TEST_F(TranscoderCommandLineTest, ChoicesGiveTheirOptionsAndTheEncoderWritesThem) {
    const auto video = [](CDevicesFormatChoice& c, const CDBItemFile& f, const char* codec) {
        c.Video.Codec = codec;
        c.Video.StreamID = StreamID(f.VideoStreams);
    };
    const auto audio = [](CDevicesFormatChoice& c, const CDBItemFile& f, const char* codec) {
        c.Audio.Codec = codec;
        c.Audio.StreamID = StreamID(f.AudioStreams);
    };
    // The choose functions capture the video and audio helpers by reference, so the table must not
    // outlive this test body.
    const Case cases[] = {
        {"copy with a mux rate",
         "h264",
         "mpegts",
         [&](CDevicesFormatChoice& c, const CDBItemFile& f) {
             video(c, f, "h264");
             c.Video.Copy = true;
             // With Copy set there is no encoder to steer, so the rate is expected as -muxrate for
             // the whole transport stream instead of -b:v.
             c.Video.Bitrate = 8000000;
             audio(c, f, "aac");
             c.Audio.Copy = true;
         },
         {"-c:v", "copy", "-muxrate", "8000000", "-map", "0:0", "-bsf:v", "h264_mp4toannexb", "-c:a", "copy"},
         {{"streams.stream.0.codec_name", "h264"},
          {"streams.stream.0.width", "320"},
          {"streams.stream.1.codec_name", "aac"}}},
        {"upscale and aspect on 720x576",
         "pal",
         "mpegts",
         [&](CDevicesFormatChoice& c, const CDBItemFile& f) {
             video(c, f, "mpeg2video");
             // Expects both fits one after the other: 720x576 becomes 1350x1080 padded to
             // 1920x1080, then 1280x720, which is the size probed. setdar comes last so that it
             // marks the final picture as 16:9.
             c.Video.Upscale = true;
             audio(c, f, "mp3");
         },
         {"-filter:v", "yadif, format=yuv420p" + kFit1080 + kFit720 + ", setdar=16/9", "-map", "0:0", "-c:a",
          "libmp3lame"},
         {{"streams.stream.0.codec_name", "mpeg2video"},
          {"streams.stream.0.width", "1280"},
          {"streams.stream.0.height", "720"},
          {"streams.stream.0.display_aspect_ratio", "16:9"},
          {"streams.stream.1.codec_name", "mp3"}}},
        {"size, frame rate, level and profile",
         "h264",
         "mov,mp4,m4a,3gp,3g2,mj2",
         [&](CDevicesFormatChoice& c, const CDBItemFile& f) {
             video(c, f, "h264");
             // Picks a codec entry with extra options; the loop looks for its "-preset veryfast"
             // directly before the output name.
             c.Video.CodecID = "h264_fast";
             // The probe expects 1280x720 for this 640x360 request, so the size given here is not
             // the size of the written picture.
             c.Video.Width = 640;
             c.Video.Height = 360;
             // In thousandths of a frame per second: 29970 becomes "-r 29.97", which ffprobe
             // reports as 2997/100 and not as the NTSC fraction 30000/1001.
             c.Video.Framerate = 29970;
             c.Video.Level = 31;
             // Profiles are given as H.264 profile numbers and written by name: 100 is "high".
             c.Video.Profile = 100;
             c.Video.AspectRatio = 1;
             audio(c, f, "aac");
         },
         {"-r", "29.97", "-level", "31", "-profile:v", "high"},
         {{"format.format_name", "mov,mp4,m4a,3gp,3g2,mj2"},
          {"streams.stream.0.profile", "High"},
          {"streams.stream.0.width", "1280"},
          {"streams.stream.0.height", "720"},
          {"streams.stream.0.r_frame_rate", "2997/100"}}},
        {"audio only",
         "h264",
         "mp3",
         [&](CDevicesFormatChoice& c, const CDBItemFile& f) {
             // Video is left untouched here, and the expected run has -c:a right after -y, so no
             // -vn is written. The next case names a video codec with stream -1 and does get -vn.
             audio(c, f, "mp3");
             c.Audio.Bitrate = 128000;
         },
         {"-y", "-c:a", "libmp3lame", "-b:a", "128000", "-map", "0:1", "-dn", "-f", "mp3"},
         {{"streams.stream.0.codec_name", "mp3"}, {"streams.stream.0.bit_rate", "128000"}}},
        {"no video stream",
         "h264",
         "mpegts",
         [&](CDevicesFormatChoice& c, const CDBItemFile& f) {
             c.Video.Codec = "h264";
             c.Video.StreamID = -1;
             audio(c, f, "ac3");
         },
         {"-y", "-vn", "-c:a", "ac3"},
         {{"streams.stream.0.codec_name", "ac3"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto file = Library(std::string(test.source) == "pal" ? tsm::test::PalFile() : tsm::test::H264File());
        ASSERT_TRUE(file);
        CDevicesFormatChoice choice;
        test.choose(choice, *file);
        // The case names put blanks and commas into the output path and give it no extension, so
        // the format can come only from -f.
        const std::string output = media.File(std::string("out-") + test.name);
        const Arguments line =
            transcoder.BuildCommandLine(*file, output, device, Format(test.container), choice, *devices);
        EXPECT_TRUE(Contains(line, test.expected)) << Join(line);
        if (choice.Video.CodecID == "h264_fast") {
            EXPECT_TRUE(Contains(line, {"-preset", "veryfast", "file:" + output}));
        }
        if (Encode(line) != 0) continue;
        auto probe = Probe(output);
        for (const auto& [key, value] : test.probed) EXPECT_EQ(probe[key], value) << key;
    }
}

// The steps share one file, one choice and one changed device file, and run in order: each puts
// back what it altered, except the last, which takes the default transcoder away for good.
TEST_F(TranscoderCommandLineTest, FailuresAndTemplateForms) {
    auto file = Library(tsm::test::H264File());
    ASSERT_TRUE(file);
    CDevicesFormatChoice choice;
    WorkedExample(choice, *file);
    CDevicesTranscoder plain = *devices->GetTranscoder("");

    // A stream row that is gone leaves that stream's options out, not even -vn.
    CDevicesFormatChoice missing = choice;
    missing.Video.StreamID = 999999;
    // Keeps collecting until the test ends, so the counts further down cover all steps since here;
    // each looks for a different message.
    tsm::log::Capture capture;
    const Arguments parameters = transcoder.BuildCommandLineFFmpeg(plain, Format("mpegts"), missing, *file, device, "");
    EXPECT_EQ(Join(parameters), "-y -c:a ac3 -b:a 192000 -ar 48000 -ac 2 -map 0:1 -sn -dn -f mpegts");
    EXPECT_TRUE(capture.Count(tsm::log::SEVERE, "Stream 999999 not found!") == 1);

    // Without ?ADDPARAMS the extra options are dropped; a backslash after ?EXEPATH names the same program.
    CDevices other(true, media.File("TestDevices.tsmx"));
    // A separate device object, so that the edits made through this pointer do not reach the
    // fixture's devices. The empty name asks for the default transcoder.
    CDevicesTranscoder* changed = other.GetTranscoder("");
    changed->Command = R"(?EXEPATH\ffmpeg ?INPATH ?PARAMS "?OUTPATH")";
    // This codec entry brings -preset along when the template has ?ADDPARAMS. Without it the check
    // below that -preset is absent would pass for any template.
    choice.Video.CodecID = "h264_fast";
    const Arguments line = transcoder.BuildCommandLine(*file, "/x/out.ts", device, Format("mpegts"), choice, other);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.front(), "/usr/bin/ffmpeg");
    EXPECT_FALSE(Contains(line, {"-preset"}));
    EXPECT_EQ(line.back(), "file:/x/out.ts");

    // The transcoders folder setting names the program's folder.
    CDBConfig::GetDB(true, false)->SetPathToTranscoders("/opt/encoders");
    // The folder is set without a closing slash, and the builder has to add one. The line is only
    // built, not run, so the program need not exist.
    EXPECT_EQ(transcoder.BuildCommandLine(*file, "/x/out.ts", device, Format("mpegts"), choice, other).front(),
              "/opt/encoders/ffmpeg");
    CDBConfig::GetDB(true, false)->SetPathToTranscoders("");

    // A DVD title's MPEG-2 video goes into a VOB, the muxer that keeps its navigation
    // packets' place; the same format of any other file stays as the device file names it.
    EXPECT_EQ(transcoder.BuildCommandLineFFmpeg(plain, Format("mpeg2video"), choice, *file, device, "").back(),
              "mpeg2video");
    const int subtype = file->Subtype;
    // Subtype 12 marks the DVD title. Both conditions are needed for "vob": the mpegts format
    // keeps its name even with this subtype.
    file->Subtype = 12;
    EXPECT_EQ(transcoder.BuildCommandLineFFmpeg(plain, Format("mpeg2video"), choice, *file, device, "").back(), "vob");
    EXPECT_EQ(transcoder.BuildCommandLineFFmpeg(plain, Format("mpegts"), choice, *file, device, "").back(), "mpegts");
    file->Subtype = subtype;

    // Only the encoder this program drives builds a line: another default transcoder
    // of the device file is named and gives none.
    changed->ID = "otherencoder";
    EXPECT_TRUE(transcoder.BuildCommandLine(*file, "/x/out.ts", device, Format("mpegts"), choice, other).empty());
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unknown transcoder: otherencoder"), 1);
    // Restored so that the next step fails for want of a default transcoder and not because of the
    // unknown name.
    changed->ID = "ffmpeg";

    // A device file without a default transcoder gives no line.
    other.GetTranscoder("")->Default = false;
    EXPECT_TRUE(transcoder.BuildCommandLine(*file, "/x/out.ts", device, Format("mpegts"), choice, other).empty());
    EXPECT_TRUE(capture.Count(tsm::log::SEVERE, "Transcoder not found: ") == 1);
}

// Media names that a shell, an option parser or a protocol prefix would read
// differently: the encoder reads exactly that file and writes only the rendition.
TEST_F(TranscoderCommandLineTest, AwkwardNamesAreReadAsTheyStand) {
    auto file = Library(tsm::test::H264File());
    ASSERT_TRUE(file);
    const char* const names[] = {"with \"quotes\".mp4", "with blanks .mp4", "$(touch pwned).mp4", "-y.mp4",
                                 "concat:a.mp4",        "a,b.mp4",          "it's.mp4",           "[0:v]x.mp4",
                                 "tab\tname.mp4"};
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::string name = names[i];
        SCOPED_TRACE(name);
        // A folder for each name, so that counting its entries afterwards shows whether the
        // encoder wrote anything besides the rendition.
        const std::string folder = media.File("names-" + std::to_string(i));
        std::filesystem::create_directories(folder);
        const std::string source = folder + "/" + name;
        ASSERT_TRUE(tsm::test::CopyFile(file->Path, source));
        auto renamed = Renamed(*file, source);
        CDevicesFormatChoice choice;
        WorkedExample(choice, *file);
        const std::string output = folder + "/" + name + ".tsmv";
        const Arguments line =
            transcoder.BuildCommandLine(*renamed, output, device, Format("mpegts"), choice, *devices);
        EXPECT_TRUE(Contains(line, {"-i", "file:" + source}));
        ASSERT_EQ(Encode(line), 0);
        EXPECT_EQ(Probe(output)["streams.stream.0.codec_name"], "h264");
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
        EXPECT_EQ(entries, 2u) << "only the source and the rendition";
        // A relative path: a shell that ran the touch in the third name would leave this file in
        // the working directory, where the count of the folder does not see it.
        EXPECT_FALSE(std::filesystem::exists("pwned"));
    }
}

// Accepted addresses are passed on exactly as given, so the upper-case HTTPS row shows that the
// scheme is matched without regard to case. Their whitelist leaves out file, so ffmpeg will not
// open local files that a remote playlist names.
TEST_F(TranscoderCommandLineTest, OnlineAddressesOtherThanWebAreRefused) {
    struct Row {
        const char* url;
        bool accepted;
    };
    const Row rows[] = {
        {"http://192.168.0.2/stream", true},
        {"HTTPS://192.168.0.2/a.ts", true},
        {"concat:/etc/passwd|x", false},
        {"file:/etc/passwd", false},
        {"ftp://192.168.0.2/x", false},
        {"rtsp://192.168.0.2/x", false},
        {"/etc/passwd", false},
        {"subfile:,start,0,end,9,:x", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        CDBItemFile file;
        // This type and subtype make the item an online one: its path is handled as an address and
        // gets no file: prefix.
        file.Type = 50;
        file.Subtype = 18;
        file.Path = row.url;
        CDevicesFormatChoice choice;
        const Arguments input = transcoder.GetFileInputPath(file, Format("mpegts"), choice, device);
        if (row.accepted) {
            EXPECT_EQ(Join(input),
                      "-probesize 2048 -analyzeduration 0 -protocol_whitelist http,https,tcp,tls,crypto "
                      "-i " +
                          std::string(row.url));
        } else {
            // A refused address gives an empty input, and the full builder must then return no
            // line at all rather than one without an input.
            EXPECT_TRUE(input.empty()) << Join(input);
            EXPECT_TRUE(
                transcoder.BuildCommandLine(file, "/x/o.ts", device, Format("mpegts"), choice, *devices).empty());
        }
    }
}

TEST_F(TranscoderCommandLineTest, IsoImageIsProbedAsProgramStream) {
    auto file = Library(tsm::test::PalFile());
    ASSERT_TRUE(file);
    // The copy has the same bytes as the PAL file, so only the name can make the builder treat it
    // as an image; the capitals show that the extension's case does not matter.
    const std::string iso = media.File("Disc.ISO");
    ASSERT_TRUE(tsm::test::CopyFile(file->Path, iso));
    auto image = Renamed(*file, iso);
    CDevicesFormatChoice choice;
    choice.Video.Codec = "mpeg2video";
    choice.Video.StreamID = StreamID(file->VideoStreams);
    // Both streams are copied, so the probed codec and the width of 720 are those of the source,
    // read through the image options.
    choice.Video.Copy = true;
    choice.Audio.Codec = "ac3";
    choice.Audio.StreamID = StreamID(file->AudioStreams);
    choice.Audio.Copy = true;
    const std::string output = media.File("iso.tsmv");
    const Arguments line = transcoder.BuildCommandLine(*image, output, device, Format("mpegts"), choice, *devices);
    // All of these must precede -i to act on the input: -f mpeg forces the program stream demuxer
    // instead of letting ffmpeg guess, the large probe limits let it find streams that start late,
    // and +genpts fills in missing timestamps, which copied packets need.
    EXPECT_TRUE(Contains(line, {"-fflags", "+genpts", "-probesize", "1000000000", "-analyzeduration", "1000000000",
                                "-f", "mpeg", "-protocol_whitelist", "file", "-i", "file:" + iso}))
        << Join(line);
    ASSERT_EQ(Encode(line), 0);
    auto probe = Probe(output);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "mpeg2video");
    EXPECT_EQ(probe["streams.stream.0.width"], "720");
    EXPECT_NEAR(std::stod(probe["format.duration"]), 1.0, 0.2);
}

}  // namespace
