// The small rules under the format choice: the codec list rules, codec tags as
// numbers and text, the transcoding folder names and the stream look-ups.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;

namespace {

// Checks static helpers of CDevices by handing them lists, tags and hand-built records, with no
// model, definition file or database behind them. FileWithStreams builds the record shared by the
// folder name and stream look-up tests; its stream IDs differ from the container positions on
// purpose, because a choice names a stream by ID while folder names and look-ups give the
// position. A helper that finds nothing says so by its return value, in some cases with a log
// entry too, and a Capture must exist before the call to count it.
TEST(FormatChoiceRules, ANewChoiceIsEmpty) {
    const CDevicesFormatChoice choice;
    EXPECT_TRUE(choice.Video.Codec.empty() && choice.Audio.Codec.empty() && choice.Image.Codec.empty() &&
                choice.Subtitle.Codec.empty());
    EXPECT_EQ(choice.Video.StreamID, 0);
    EXPECT_EQ(choice.Audio.StreamID, 0);
    EXPECT_EQ(choice.Subtitle.ID, 0);
    // Position 0 can be a real stream, so "none" is -1 here, whereas for the IDs above it is 0.
    EXPECT_EQ(choice.Video.StreamIndex, -1);
    EXPECT_EQ(choice.Audio.StreamIndex, -1);
    EXPECT_EQ(choice.Subtitle.StreamIndex, -1);
    EXPECT_EQ(choice.Image.PixelFormat, -1);
    EXPECT_FALSE(choice.Video.Copy || choice.Audio.Copy || choice.Image.Exact);
}

// A single value is an upper limit and several values are a set, unless exact is given, which
// makes one value a set as well: {8000000} lets 5000000 through as a limit and refuses it when
// exact. An accepted value is copied to the output and a refused one sets it to 0; only an empty
// list leaves the output alone.
TEST(FormatChoiceRules, ListRules) {
    const struct {
        std::vector<int> list;
        int value;
        bool exact;
        bool allowed;
        int output;  // 99: left untouched
    } cases[] = {
        {{}, 123, false, true, 99},                  // empty: anything, output untouched
        {{8000000}, 5000000, false, true, 5000000},  // one value is a limit
        {{8000000}, 8000000, false, true, 8000000},
        {{8000000}, 9000000, false, false, 0},
        {{-5}, 0, false, true, 0},  // a negative limit counts as 0
        {{-5}, 1, false, false, 0},
        {{4000000, 8000000}, 4000000, false, true, 4000000},  // several are a set
        {{4000000, 8000000}, 5000000, false, false, 0},
        {{8000000}, 5000000, true, false, 0},  // exact: one value is a set too
        {{-1, 3}, -1, false, false, 0},        // negative entries never match
        {{0, 3}, 0, false, true, 0},
    };
    for (const auto& c : cases) {
        // A start value that no case uses as input, so an untouched output can be told from one
        // that was written.
        int output = 99;
        EXPECT_EQ(CDevices::MatchListValue(c.list, c.value, output, c.exact), c.allowed) << c.value;
        EXPECT_EQ(output, c.output) << c.value;
    }

    // Neither 0 nor one of the tags, so both the copy on a match and the reset on a refusal are
    // visible.
    uint32_t tag = 7;
    EXPECT_TRUE(CDevices::MatchListTag({0x44495658u, 0x58564944u}, 0x58564944u, tag, true));
    EXPECT_EQ(tag, 0x58564944u);
    EXPECT_FALSE(CDevices::MatchListTag({0x44495658u}, 0x30355844u, tag, true));
    EXPECT_EQ(tag, 0u);

    // This rule always gives a number to work with and never refuses. For 46000 and {44100, 48000}
    // the largest entry not above it is 44100; for 22050 there is none, so the smallest entry is
    // taken even though it is higher. Entries of 0 or less are skipped, and with none left the
    // value comes back unchanged.
    const struct {
        std::vector<int> list;
        int value;
        int closest;
    } nearest[] = {
        {{}, 44100, 44100},
        {{48000}, 44100, 44100},  // one entry: the smaller
        {{48000}, 96000, 48000},
        {{44100, 48000}, 96000, 48000},  // several: the largest below
        {{44100, 48000}, 46000, 44100},
        {{44100, 48000}, 22050, 44100},  // none below: the smallest
        {{44100, 48000}, 48000, 48000},
        {{0, -3}, 500, 500},  // no usable entry
        {{44100, 48000}, 0xFFFFFFF, 48000},
        {{}, 0xFFFFFFF, 0xFFFFFFF},
    };
    for (const auto& c : nearest) EXPECT_EQ(CDevices::GetClosestListValue(c.list, c.value), c.closest) << c.value;
    // 0 is the answer for a list without a positive entry, whether it is empty or all negative.
    EXPECT_EQ(CDevices::GetListMaximum({}), 0);
    EXPECT_EQ(CDevices::GetListMaximum({-4, -2}), 0);
    EXPECT_EQ(CDevices::GetListMaximum({4000000, 15000000, 8000000}), 15000000);
}

// The first character lies in the lowest byte: "XVID" is 58 56 49 44 in hex and becomes
// 0x44495658. Letters are raised to upper case before packing, so "xvid" gives the same number,
// and a short text leaves the upper bytes zero, which the way back prints as [0].
TEST(FormatChoiceRules, CodecTagsAsNumbersAndText) {
    const struct {
        const char* text;
        uint32_t number;
        const char* back;
    } cases[] = {
        {"xvid", 0x44495658u, "XVID"}, {"XVID", 0x44495658u, "XVID"},  {"dx50", 0x30355844u, "DX50"},
        {"H", 0x48u, "H[0][0][0]"},    {"mp4v.", 0x5634504Du, "MP4V"},  // only the first four count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDevices::FourCCTag(c.text), c.number) << c.text;
        EXPECT_EQ(CDevices::FourCCToText(c.number), c.back) << c.text;
    }
    EXPECT_EQ(CDevices::FourCCToText(0x61762E20u), " .va") << "blanks, dots and lower case stay as they are";
    // Read from the lowest byte up: 0x10, 0xFF, 0x00, 0xFF. Bytes that are not printable appear as
    // decimal numbers in brackets.
    EXPECT_EQ(CDevices::FourCCToText(0xFF00FF10u), "[16][255][0][255]");
    Capture capture;
    // An empty text gives 0 and is logged as an error.
    EXPECT_EQ(CDevices::FourCCTag(""), 0u);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unrecognized tag: "), 1);
}

// A file record with streams at those container positions.
std::unique_ptr<CDBItemFile> FileWithStreams() {
    auto file = std::make_unique<CDBItemFile>();
    const struct {
        long long id;
        // The type picks the list below: 10 goes to the audio streams, anything else to the video
        // streams.
        int type, index;
        const char* language;
    } streams[] = {{101, 11, 3, ""}, {102, 10, 1, "eng"}, {103, 10, 4, "ger"}, {104, 10, 5, ""}};
    for (const auto& s : streams) {
        auto stream = std::make_unique<CDBStream>();
        stream->ID = s.id;
        stream->Type = s.type;
        stream->StreamIndex = s.index;
        stream->StreamLanguage = s.language ? s.language : "";
        (s.type == 10 ? file->AudioStreams : file->VideoStreams).push_back(std::move(stream));
    }
    return file;
}

TEST(FormatChoiceRules, FolderNames) {
    const auto file = FileWithStreams();
    const CDBDevice device;
    CDevicesFormat format;
    format.id = "MPEG-TS";
    // The kind decides which parts of the choice enter the name: 41 takes video, audio and
    // subtitle, 40 the audio codec alone, 13 and 42 the picture codec alone.
    const auto name = [&](int kind, const CDevicesFormatChoice& choice, const CDevicesFormat* f) {
        return CDevices::GetFolderName(device, *file, kind, f, choice, true);
    };

    CDevicesFormatChoice choice;
    choice.Video.CodecID = "h264";
    choice.Video.StreamID = 101;
    choice.Audio.CodecID = "ac3";
    choice.Audio.StreamID = 102;
    choice.Subtitle.Codec = "LibAss";
    choice.Subtitle.ID = 17;
    // Format, then video codec with position 03 (stream 101), audio codec with position 01 (stream
    // 102), two digits for the picture options, and the subtitle as "s" plus its ID.
    EXPECT_EQ(name(41, choice, &format), "MPEG-TS_h264_03_ac3_01_00_s17");
    choice.Subtitle.Codec = "embed";
    EXPECT_EQ(name(41, choice, &format), "MPEG-TS_h264_03_ac3_01_00_e17");
    choice.Subtitle.Codec = "burn";
    EXPECT_EQ(name(41, choice, &format), "MPEG-TS_h264_03_ac3_01_00") << "a burnt picture subtitle adds nothing";

    CDevicesFormatChoice videoOnly;
    videoOnly.Video.CodecID = "h264";
    videoOnly.Video.StreamID = 101;
    videoOnly.Video.AspectRatio = 1;
    videoOnly.Video.Upscale = true;
    // Aspect ratio 1 and upscaling turn the closing 00 into 11, so outputs that differ only in
    // these options get different folders. Without audio a fixed word takes the place of codec and
    // position.
    EXPECT_EQ(name(41, videoOnly, &format), "MPEG-TS_h264_03_noaudio_11");

    CDevicesFormatChoice audioOnly;
    audioOnly.Audio.CodecID = "mp3";
    audioOnly.Audio.StreamID = 103;
    EXPECT_EQ(name(41, audioOnly, &format), "MPEG-TS_novideo_mp3_04_00");
    EXPECT_EQ(name(41, CDevicesFormatChoice(), &format), "MPEG-TS_novideo_noaudio_00");
    // The codec "ac3" is still set in this copy, yet without a stream ID the name says noaudio.
    CDevicesFormatChoice noAudioStream = choice;
    noAudioStream.Audio.StreamID = 0;
    noAudioStream.Subtitle.Codec.clear();
    EXPECT_EQ(name(41, noAudioStream, &format), "MPEG-TS_h264_03_noaudio_00") << "the audio stream must be found";

    // Both codecs are filled in, so the names below show that the kind, not the content of the
    // choice, selects one. No stream IDs are needed for these kinds.
    CDevicesFormatChoice picture;
    picture.Image.CodecID = "jpeg_tn";
    picture.Audio.CodecID = "mp3";
    EXPECT_EQ(name(13, picture, &format), "MPEG-TS_jpeg_tn");
    EXPECT_EQ(name(40, picture, &format), "MPEG-TS_mp3");
    EXPECT_EQ(name(42, picture, &format), "MPEG-TS_jpeg_tn");
    // Format flags are added at the end when they are not zero; the same call with 0 gave no
    // suffix.
    format.flags = 2;
    EXPECT_EQ(name(42, picture, &format), "MPEG-TS_jpeg_tn_2");

    Capture capture;
    // Without a format there is no name: the result is empty and one error is logged. The unknown
    // kind after it ends the same way with a message of its own.
    EXPECT_EQ(name(41, choice, nullptr), "");
    EXPECT_EQ(name(14, picture, &format), "");
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unknown file type: 14"), 1);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Could not find any suitable transcoding formats"), 1);
}

// The format ID and the codec ID both come from the device file and are both filtered: slashes,
// blanks, control characters, wildcards and letters outside ASCII are dropped, dots stay.
// "../../etc" becomes "....etc", and the codec "/../../home" becomes "....home".
TEST(FormatChoiceRules, FolderNamesFromAnEditedDeviceFileStayInsideTheTranscodingFolder) {
    const auto file = FileWithStreams();
    const CDBDevice device;
    CDevicesFormatChoice choice;
    choice.Image.CodecID = "/../../home";
    const struct {
        const char* id;
        const char* name;
    } cases[] = {
        {"../../etc", "....etc_....home"},
        {"a b\\c:d*?\"<>|\n", "abcd_....home"},
        {"ü/x", "x_....home"},
    };
    CDevicesFormat format;
    for (const auto& c : cases) {
        format.id = c.id;
        const std::string name = CDevices::GetFolderName(device, *file, 13, &format, choice, true);
        EXPECT_EQ(name, c.name) << c.id;
        // Without a slash the name is one path component, so it cannot lead through other
        // directories.
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
}

TEST(FormatChoiceRules, StreamLookUps) {
    const auto file = FileWithStreams();
    EXPECT_EQ(CDevices::GetFirstVideoStreamIndex(*file), 3);
    EXPECT_EQ(CDevices::GetAudioStreamLanguage(*file, 4), "ger");
    EXPECT_EQ(CDevices::GetAudioStreamLanguage(*file, 3), "") << "index 3 is the video stream";
    // The language is compared without regard to letter case.
    EXPECT_EQ(CDevices::GetAudioStreamIndexByLanguage(*file, "GER"), 4);
    // No language asked for means the first audio stream, here the English one at 1, not the
    // stream at 5 that has no language.
    EXPECT_EQ(CDevices::GetAudioStreamIndexByLanguage(*file, ""), 1);
    EXPECT_EQ(CDevices::GetAudioStreamIndexByLanguage(*file, "fre"), -1);
    const CDBItemFile empty;
    EXPECT_EQ(CDevices::GetFirstVideoStreamIndex(empty), -1);
    EXPECT_EQ(CDevices::GetAudioStreamIndexByLanguage(empty, ""), -1);

    // Blank entries between commas are skipped. If they counted, "fre,," below would match stream
    // 104, whose language is empty.
    EXPECT_TRUE(CDevices::HasStreamInLanguages(file->AudioStreams, ",,fre,GER"));
    EXPECT_FALSE(CDevices::HasStreamInLanguages(file->AudioStreams, "fre,,"));
    EXPECT_FALSE(CDevices::HasStreamInLanguages(file->AudioStreams, ""));
}

// Only picture subtitles qualify, so stream 201 is passed over in each case although it comes
// first. The preferred languages narrow the choice, but when none of them is present the first
// picture subtitle is still taken.
TEST(FormatChoiceRules, EmbeddedPictureSubtitleToBurn) {
    CDBItemFile file;
    const struct {
        long long id;
        int codec;
        const char* language;
    } streams[] = {{201, 0x17005, "ger"}, {202, 0x17000, "eng"}, {203, 0x17006, "ger"}, {204, 0x17001, "fre"}};
    for (const auto& s : streams) {
        auto stream = std::make_unique<CDBStream>();
        stream->ID = s.id;
        stream->Type = 14;
        stream->CodecID = s.codec;
        stream->StreamLanguage = s.language;
        file.SubtitleStreams.push_back(std::move(stream));
    }
    CDBDevice device;
    EXPECT_EQ(CDevices::GetBurnEmbeddedSubtitleID(device, file), 202) << "text subtitles (0x17005) never";
    device.SubtitlesLanguage = "fre,ger";
    // The order of the streams decides, not that of the languages: 203 is German and comes before
    // the French 204, although "fre" is listed first.
    EXPECT_EQ(CDevices::GetBurnEmbeddedSubtitleID(device, file), 203) << "the first stream in any of the languages";
    device.SubtitlesLanguage = "ita";
    EXPECT_EQ(CDevices::GetBurnEmbeddedSubtitleID(device, file), 202);
    // Removes all four streams; with nothing to burn the ID is 0.
    file.SubtitleStreams.pop_front();
    file.SubtitleStreams.pop_front();
    file.SubtitleStreams.pop_front();
    file.SubtitleStreams.pop_front();
    EXPECT_EQ(CDevices::GetBurnEmbeddedSubtitleID(device, file), 0);
}

}  // namespace
