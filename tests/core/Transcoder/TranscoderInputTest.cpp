// Inputs of transcodes: DVD titles joined from their VOB parts or read as one
// plain file, and capture devices.
#include <algorithm>
#include <filesystem>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Transcoder/TranscoderCommandTestSupport.h"
#include "platform/runtime/StringUtil.h"

using tsm::test::Probe;

using tsm::test::Arguments;
using tsm::test::Contains;
using tsm::test::Join;
using tsm::test::StreamID;

namespace {

// Checks which input arguments the transcoder puts before the output options for DVD titles and
// capture devices. The helpers lay copies of the PAL clip out as a title set, add chosen parts to
// the library, and hand the transcoder a bare title record without streams, so what it knows of
// the streams comes from the parts or from the choice. The tests compare runs of consecutive
// arguments, because the order of inputs decides the pad numbers in the filter graph. Two of them
// also run the line and probe what came out. The capture test needs no media and compares the
// whole rendered input.
class TranscoderInputTest : public tsm::test::TranscoderCommandTest {
protected:
    // A title set of copies of the PAL clip; the parts listed in `library` are added to it.
    std::string TitleSet(const std::string& folder, int number, int parts, const std::vector<int>& library) {
        // Makes the parent folders too, as the tests pass nested names such as three/VIDEO_TS.
        std::filesystem::create_directories(folder);
        // Parts count from 1, so number 1 and n 2 give VTS_01_2.VOB. The .IFO whose path is
        // returned is not written here; these titles have to be resolved from the name and the
        // parts.
        for (int n = 1; n <= parts; ++n) {
            const std::string part = folder + "/" + tsm::str::Format("VTS_%02d_%d.VOB", number, n);
            EXPECT_TRUE(tsm::test::CopyFile(tsm::test::PalFile(), part));
            // The returned record is dropped; the call is made for the rows it leaves in the
            // library. A part not listed lies on disk but is unknown to the database.
            if (std::find(library.begin(), library.end(), n) != library.end()) Library(part);
        }
        return folder + "/" + tsm::str::Format("VTS_%02d_0.IFO", number);
    }
    std::unique_ptr<CDBItemFile> Title(const std::string& ifo) {
        // Starts from an empty record, so the title has its path, file name and type but no
        // streams. It is handed out as non-const because building a line may change its Subtype.
        auto title = Renamed(CDBItemFile(), ifo);
        title->Type = 11;
        title->Subtype = 12;
        return title;
    }
    // Encodes the first video and audio stream of the file at that path.
    CDevicesFormatChoice Choice(const std::string& part) {
        // Asks for the record of a part the title set normally added already. Without a record the
        // choice comes back empty.
        auto file = Library(part);
        CDevicesFormatChoice choice;
        if (!file) return choice;
        choice.Video.Codec = "h264";
        // These are database row ids, not ffmpeg stream numbers; the transcoder works out
        // StreamIndex from them. The frame rate below is in thousandths: 25000 appears as fps=25
        // in the graph.
        choice.Video.StreamID = StreamID(file->VideoStreams);
        choice.Video.Framerate = 25000;
        choice.Audio.Codec = "ac3";
        choice.Audio.StreamID = StreamID(file->AudioStreams);
        return choice;
    }
};

TEST_F(TranscoderInputTest, ThreePartTitleIsJoined) {
    const std::string folder = media.File("three/VIDEO_TS");
    const std::string ifo = TitleSet(folder, 1, 3, {1, 2, 3});
    auto title = Title(ifo);
    CDevicesFormatChoice choice = Choice(folder + "/VTS_01_1.VOB");
    const std::string output = media.File("three.tsmv");
    const Arguments line = transcoder.BuildCommandLine(*title, output, device, Format("mpegts"), choice, *devices);
    Arguments inputs;
    // The inputs are expected in part order, since the graph below addresses them by position:
    // VTS_01_1 is 0, VTS_01_3 is 2.
    for (int n = 1; n <= 3; ++n)
        inputs.insert(inputs.end(), {"-protocol_whitelist", "file", "-i",
                                     "file:" + folder + "/VTS_01_" + std::to_string(n) + ".VOB"});
    // Each part is brought to the same rate and aspect before concat, which needs matching
    // segments. The pads go in as video, audio per part, [v0] [a0] [v1] [a1], and deinterlacing is
    // applied once, to the joined picture.
    const std::string graph =
        " [0:0] fps=fps=25, setdar=4/3 [v0]; [0:1] anull [a0]; [1:0] fps=fps=25, setdar=4/3 [v1]; [1:1] anull [a1]; "
        "[2:0] fps=fps=25, setdar=4/3 [v2]; [2:1] anull [a2]; [v0] [a0] [v1] [a1] [v2] [a2] "
        "concat=n=3:v=1:a=1 [v] [a]; [v] yadif, format=yuv420p [vs] ";
    // Appended to the inputs so that one search proves the graph follows the last input directly.
    inputs.insert(inputs.end(), {"-filter_complex", graph});
    EXPECT_TRUE(Contains(line, inputs)) << Join(line);
    EXPECT_TRUE(Contains(line, {"-map", "[vs]"}));
    EXPECT_TRUE(Contains(line, {"-map", "[a]"}));
    // ffmpeg does not accept a simple video filter on a stream that comes out of a complex graph.
    EXPECT_FALSE(Contains(line, {"-filter:v"}));
    EXPECT_EQ(title->Subtype, 12);
    // The choice held a row id alone; building the line filled in the index, 1 being the clip's
    // audio stream.
    EXPECT_EQ(choice.Audio.StreamIndex, 1);
    ASSERT_EQ(Encode(line), 0);
    auto probe = Probe(output);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(probe["streams.stream.0.width"], "720");
    EXPECT_EQ(probe["streams.stream.0.r_frame_rate"], "25/1");
    EXPECT_EQ(probe["streams.stream.1.codec_name"], "ac3");
    // Three clips of one second joined, with some room for audio frame and container rounding.
    EXPECT_NEAR(std::stod(probe["format.duration"]), 3.0, 0.3);
}

// Each part takes its audio stream in the language of the title's chosen stream,
// compared as the stream look-ups compare languages: without regard to case.
TEST_F(TranscoderInputTest, EachPartTakesTheAudioOfTheTitlesLanguage) {
    const std::string folder = media.File("language/VIDEO_TS");
    const std::string ifo = TitleSet(folder, 1, 2, {1, 2});
    CDevicesFormatChoice choice = Choice(folder + "/VTS_01_1.VOB");
    // Runs after both parts are in the library, so the streams of both get the lower-case
    // language. Type 10 marks audio here, as on the stream built below.
    ASSERT_EQ(CDBFuncsSQL::SQLExecute(CDB::GetDB(true)->GetConnection(),
                                      "UPDATE FileStreams SET StreamLanguage='eng' WHERE Type=10"),
              SQLITE_DONE);
    auto title = Title(ifo);
    auto english = std::make_unique<CDBStream>();
    english->Type = 10;
    english->StreamIndex = 1;
    english->StreamLanguage = "ENG";
    title->AudioStreams.push_back(std::move(english));
    const Arguments line =
        transcoder.BuildCommandLine(*title, media.File("language.tsmv"), device, Format("mpegts"), choice, *devices);
    const std::string graph =
        " [0:0] fps=fps=25, setdar=4/3 [v0]; [0:1] anull [a0]; [1:0] fps=fps=25, setdar=4/3 [v1]; [1:1] anull [a1]; "
        "[v0] [a0] [v1] [a1] concat=n=2:v=1:a=1 [v] [a]; [v] yadif, format=yuv420p [vs] ";
    // The pads [0:1] and [1:1] show that both parts found their audio stream although the title
    // says "ENG" and the rows say "eng".
    EXPECT_TRUE(Contains(line, {"-filter_complex", graph})) << Join(line);
}

TEST_F(TranscoderInputTest, OnePartTitleIsAPlainFile) {
    const std::string folder = media.File("one/VIDEO_TS");
    auto title = Title(TitleSet(folder, 2, 1, {1}));
    CDevicesFormatChoice choice = Choice(folder + "/VTS_02_1.VOB");
    const std::string output = media.File("one.tsmv");
    const Arguments line = transcoder.BuildCommandLine(*title, output, device, Format("mpegts"), choice, *devices);
    // With "-y" right behind the path, the search also proves that no second input follows.
    EXPECT_TRUE(Contains(line, {"-protocol_whitelist", "file", "-i", "file:" + folder + "/VTS_02_1.VOB", "-y"}))
        << Join(line);
    EXPECT_TRUE(Contains(line, {"-map", "0:0"}));
    EXPECT_FALSE(Contains(line, {"-filter_complex"}));
    // Building the line turned the title record into a plain file. A caller that keeps the record
    // afterwards sees the changed Subtype, unlike with the joined title above, where it stays 12.
    EXPECT_EQ(title->Subtype, 0);
    ASSERT_EQ(Encode(line), 0);
    auto probe = Probe(output);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_NEAR(std::stod(probe["format.duration"]), 1.0, 0.2);

    // The whole disc: its longest title is read from the disc's navigation files.
    const std::string disc = tsm::test::DVDFixture(
        "cmd-dvd",
        "<dvdauthor><vmgm /><titleset><titles><pgc><vob file=\"@CLIP@\"/></pgc></titles></titleset></dvdauthor>");
    ASSERT_FALSE(disc.empty());
    // The name carries no title number, so the title set has to come from the disc itself. The
    // empty choice shows that no stream needs to be picked for this.
    auto whole = Title(disc + "/VIDEO_TS.IFO");
    CDevicesFormatChoice none;
    EXPECT_EQ(Join(transcoder.GetFileInputPath(*whole, Format("mpegts"), none, device)),
              "-protocol_whitelist file -i file:" + disc + "/VTS_01_1.VOB");
}

TEST_F(TranscoderInputTest, PartsMissingFromTheLibraryAndUnreadableTitles) {
    tsm::log::Capture capture;
    const std::string folder = media.File("gap/VIDEO_TS");
    // Part 2 exists on disk but is left out of the library, and is therefore skipped rather than
    // ending the list.
    auto title = Title(TitleSet(folder, 3, 3, {1, 3}));
    CDevicesFormatChoice choice = Choice(folder + "/VTS_03_1.VOB");
    const Arguments input = transcoder.GetFileInputPath(*title, Format("mpegts"), choice, device);
    EXPECT_EQ(std::count(input.begin(), input.end(), "-i"), 2) << Join(input);
    EXPECT_TRUE(Contains(input, {"-i", "file:" + folder + "/VTS_03_3.VOB"}));
    // The last argument is the graph. Inputs are numbered after the gap is closed: part 3 is input
    // 1 and supplies [v1] and [a1].
    EXPECT_NE(input.back().find("[v0] [a0] [v1] [a1] concat=n=2:"), std::string::npos) << input.back();
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "VTS_03_2.VOB not found in DB!"), 1);

    struct Row {
        const char* name;
        const char* log;
    };
    // The first name has no number, the second has number 0, and the third asks for the longest
    // title of a folder that has no navigation files to read.
    const Row rows[] = {{"VTS_XX_0.IFO", "Unable to parse correctly: "},
                        {"VTS_00_0.IFO", "Unable to parse correctly: "},
                        {"VIDEO_TS.IFO", "Unable to parse correctly (movie not found): "}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto broken = Title(folder + "/" + row.name);
        EXPECT_TRUE(transcoder.GetFileInputPath(*broken, Format("mpegts"), choice, device).empty());
        EXPECT_TRUE(
            transcoder.BuildCommandLine(*broken, "/x/o.ts", device, Format("mpegts"), choice, *devices).empty());
        // Each row asks twice and the capture spans the loop, hence a lower bound instead of an
        // exact count.
        EXPECT_GE(capture.Count(tsm::log::SEVERE, row.log), 1);
    }
}

TEST_F(TranscoderInputTest, CaptureDevicesMustBeDevices) {
    struct Row {
        const char* names;
        const char* input;  // "" refused
    };
    // The names are split at the star into video and audio, and either side may be absent. Video
    // has to be an absolute path under /dev; audio passes here as hw: or plughw: names. Plain
    // words, an option such as -i, a semicolon and two empty sides yield no arguments.
    const Row rows[] = {
        {"/dev/null*hw:0,0", "-re -f video4linux2 -i /dev/null -re -f alsa -i hw:0,0"},
        {"*plughw:CARD=PCH,DEV=0", "-re -f alsa -i plughw:CARD=PCH,DEV=0"},
        {"/dev/null", "-re -f video4linux2 -i /dev/null"},
        {"Cam*Mic", ""},
        {"/tmp*default", ""},
        {"dev/null*default", ""},
        {"*-i", ""},
        {"*hw:0;x", ""},
        {"*", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.names);
        auto file = Renamed(CDBItemFile(), "127.0.0.1:6000");
        file->Type = 60;
        // Replaces the name Renamed took from the path; the device names travel in FileName while
        // Path holds an address and port.
        file->FileName = row.names;
        CDevicesFormatChoice choice;
        EXPECT_EQ(Join(transcoder.GetFileInputPath(*file, Format("mpegts"), choice, device)), row.input);
    }
}

}  // namespace
