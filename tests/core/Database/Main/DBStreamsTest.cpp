// The streams of library files: stored in list order, read back by kind, one by
// one and by type, changed and deleted.
#include "core/Database/Main/DBMainTestSupport.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// Puts streams into the library database and compares both the raw FileStreams rows and the
// records read back. Stream builds a record with just a kind and a codec, and Codecs flattens a
// list into one string, so a single comparison covers content and order. The remaining cases fill
// a record completely, change it, delete it, and make the insert fail to see that the failure is
// reported.
class DBStreamsTest : public tsm::test::MainDBTest {
protected:
    static std::unique_ptr<CDBStream> Stream(int type, const std::string& codec) {
        auto stream = std::make_unique<CDBStream>();
        stream->Type = type;
        stream->Codec = codec;
        return stream;
    }
    // Each codec is followed by a space, so expected strings end in one ("aac ac3 ") and an empty
    // list gives "".
    static std::string Codecs(const CDBStreamList& streams) {
        std::string text;
        for (const auto& stream : streams) text += stream->Codec + " ";
        return text;
    }
};

TEST_F(DBStreamsTest, AFileReloadsItsStreamsByKindInTheOrderStored) {
    CDBItemFile file;
    file.Type = 11;
    file.Path = "/srv/film.mkv";
    // The lists are filled audio first, yet the rows are expected video first, so the stored order
    // comes from AddFile and not from the order of filling.
    file.AudioStreams.push_back(Stream(10, "aac"));
    file.AudioStreams.push_back(Stream(10, "ac3"));
    file.SubtitleStreams.push_back(Stream(14, "subrip"));
    file.VideoStreams.push_back(Stream(11, "h264"));
    file.VideoStreams.push_back(Stream(12, "mjpeg"));
    ASSERT_GT(db->AddFile(&file, 0), 0);
    // The inner query sorts by ID because group_concat joins rows in the order it receives them.
    EXPECT_EQ(Text("SELECT group_concat(Codec, ' ') FROM (SELECT Codec FROM FileStreams ORDER BY ID)"),
              "h264 mjpeg aac ac3 subrip");

    CDBItemFile loaded;
    loaded.ID = file.ID;
    ASSERT_TRUE(db->GetItemStreams(&loaded));
    EXPECT_EQ(Codecs(loaded.VideoStreams), "h264 mjpeg ") << "image streams go with the video streams";
    EXPECT_EQ(Codecs(loaded.AudioStreams), "aac ac3 ");
    EXPECT_EQ(Codecs(loaded.SubtitleStreams), "subrip ");

    CDBStreamList audio;
    db->GetItemStreamsByType(file.ID, audio, 10);
    EXPECT_EQ(Codecs(audio), "aac ac3 ");

    // 13 is none of the kinds stored above. The load still succeeds: the ac3 row is logged and
    // left out, and aac stays.
    Run("UPDATE FileStreams SET Type=13 WHERE Codec='ac3'");
    CDBItemFile odd;
    odd.ID = file.ID;
    Capture capture;
    EXPECT_TRUE(db->GetItemStreams(&odd));
    EXPECT_EQ(capture.Count(SEVERE, "Unknown stream type 13 in item " + std::to_string(file.ID)), 1);
    EXPECT_EQ(Codecs(odd.AudioStreams), "aac ");
}

TEST_F(DBStreamsTest, EveryColumnRoundTripsUnderTheFileIdGiven) {
    CDBStream stream;
    // Differs from the 7 passed to AddStream, so the read shows which of the two is stored.
    stream.FileID = 99;
    stream.Type = 11;
    stream.Codec = "h264";
    int value = 1;
    // Gives the members the numbers 1 to 21 in list order, so two swapped columns would show.
    // Level is fifth and reads back as 5. Inserting a member in the middle shifts the numbers
    // expected below.
    for (int* member : {&stream.CodecID,        &stream.Width,          &stream.Height,
                        &stream.Bitrate,        &stream.Level,          &stream.Profile,
                        &stream.AspectRatioNum, &stream.AspectRatioDen, &stream.Flags,
                        &stream.Flags2,         &stream.Channels,       &stream.Samplerate,
                        &stream.SampleFormat,   &stream.BitsPerPixel,   &stream.Subsampling,
                        &stream.Compression,    &stream.Rotation,       &stream.PixelFormat,
                        &stream.StreamIndex,    &stream.FourCCTag,      &stream.StreamDisposition})
        *member = value++;
    stream.Framerate = 29970;
    stream.StreamLanguage = "ger";
    // The apostrophe would end a quoted SQL literal early if the text were pasted into the
    // statement.
    stream.Description = "Director's comments";
    ASSERT_TRUE(db->AddStream(7, &stream));
    EXPECT_EQ(Text("SELECT typeof(Framerate) FROM FileStreams"), "real");

    std::unique_ptr<CDBStream> read;
    db->GetStream(Number("SELECT ID FROM FileStreams"), read);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->FileID, 7) << "the argument names the file";
    EXPECT_EQ(read->Framerate, 29970);
    EXPECT_EQ(read->Codec + "|" + read->StreamLanguage + "|" + read->Description, "h264|ger|Director's comments");
    EXPECT_EQ(read->CodecID, 1);
    EXPECT_EQ(read->Level, 5);
    EXPECT_EQ(read->StreamIndex, 19);
    EXPECT_EQ(read->FourCCTag, 20);
    EXPECT_EQ(read->StreamDisposition, 21);

    db->UpdateStreamInfo(read->ID, "Commentary", "eng");
    std::unique_ptr<CDBStream> updated;
    db->GetStream(read->ID, updated);
    EXPECT_EQ(updated->Description + "|" + updated->StreamLanguage, "Commentary|eng");
    db->DeleteStream(read->ID);
    std::unique_ptr<CDBStream> gone;
    db->GetStream(read->ID, gone);
    EXPECT_EQ(gone, nullptr);
}

TEST_F(DBStreamsTest, AStreamThatCannotBeStoredIsReported) {
    // SQLite keeps a TEMP trigger to the connection that made it, so this works only while Run and
    // AddStream share one.
    Run("CREATE TEMP TRIGGER Refuse BEFORE INSERT ON FileStreams WHEN NEW.Codec='bad' BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    CDBStream stream;
    stream.Codec = "bad";
    Capture capture;
    EXPECT_FALSE(db->AddStream(5, &stream));
    EXPECT_EQ(capture.Count(SEVERE, "Cannot add stream bad to file 5"), 1);
}

}  // namespace
