// The small rules under the format choice: the codec list rules, codec tags as
// numbers and text, the transcoding folder names and the stream look-ups.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "core/Database/Records/DBItemFile.h"
#include "core/Database/Records/DBQueueRecords.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;

namespace {

TEST(FormatChoiceRules, ANewChoiceIsEmpty) {
    const CDevicesFormatChoice choice;
    EXPECT_TRUE(choice.Video.Codec.empty() && choice.Audio.Codec.empty() && choice.Image.Codec.empty() &&
                choice.Subtitle.Codec.empty());
    EXPECT_EQ(choice.Video.StreamID, 0);
    EXPECT_EQ(choice.Audio.StreamID, 0);
    EXPECT_EQ(choice.Subtitle.ID, 0);
    EXPECT_EQ(choice.Video.StreamIndex, -1);
    EXPECT_EQ(choice.Audio.StreamIndex, -1);
    EXPECT_EQ(choice.Subtitle.StreamIndex, -1);
    EXPECT_EQ(choice.Image.PixelFormat, -1);
    EXPECT_FALSE(choice.Video.Copy || choice.Audio.Copy || choice.Image.Exact);
}

// A file record with streams at those container positions.
std::unique_ptr<CDBItemFile> FileWithStreams() {
    auto file = std::make_unique<CDBItemFile>();
    const struct {
        long long id;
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
    EXPECT_EQ(name(41, videoOnly, &format), "MPEG-TS_h264_03_noaudio_11");

    CDevicesFormatChoice audioOnly;
    audioOnly.Audio.CodecID = "mp3";
    audioOnly.Audio.StreamID = 103;
    EXPECT_EQ(name(41, audioOnly, &format), "MPEG-TS_novideo_mp3_04_00");
    EXPECT_EQ(name(41, CDevicesFormatChoice(), &format), "MPEG-TS_novideo_noaudio_00");
    CDevicesFormatChoice noAudioStream = choice;
    noAudioStream.Audio.StreamID = 0;
    noAudioStream.Subtitle.Codec.clear();
    EXPECT_EQ(name(41, noAudioStream, &format), "MPEG-TS_h264_03_noaudio_00") << "the audio stream must be found";

    CDevicesFormatChoice picture;
    picture.Image.CodecID = "jpeg_tn";
    picture.Audio.CodecID = "mp3";
    EXPECT_EQ(name(13, picture, &format), "MPEG-TS_jpeg_tn");
    EXPECT_EQ(name(40, picture, &format), "MPEG-TS_mp3");
    EXPECT_EQ(name(42, picture, &format), "MPEG-TS_jpeg_tn");
    format.flags = 2;
    EXPECT_EQ(name(42, picture, &format), "MPEG-TS_jpeg_tn_2");

    Capture capture;
    EXPECT_EQ(name(41, choice, nullptr), "");
    EXPECT_EQ(name(14, picture, &format), "");
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unknown file type: 14"), 1);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Could not find any suitable transcoding formats"), 1);
}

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
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
}

TEST(FormatChoiceRules, StreamLookUps) {
    const auto file = FileWithStreams();
    EXPECT_EQ(CDevices::GetFirstVideoStreamIndex(*file), 3);
    EXPECT_EQ(CDevices::GetAudioStreamLanguage(*file, 4), "ger");
    EXPECT_EQ(CDevices::GetAudioStreamLanguage(*file, 3), "") << "index 3 is the video stream";
    EXPECT_EQ(CDevices::GetAudioStreamIndexByLanguage(*file, "GER"), 4);
    EXPECT_EQ(CDevices::GetAudioStreamIndexByLanguage(*file, ""), 1);
    EXPECT_EQ(CDevices::GetAudioStreamIndexByLanguage(*file, "fre"), -1);
    const CDBItemFile empty;
    EXPECT_EQ(CDevices::GetFirstVideoStreamIndex(empty), -1);
    EXPECT_EQ(CDevices::GetAudioStreamIndexByLanguage(empty, ""), -1);

}

}  // namespace
