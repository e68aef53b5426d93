// Forced transcoding formats and bookmarks per file and renderer.
#include "core/Database/Main/DBMainTestSupport.h"
#include "core/Records/DBQueueRecords.h"

namespace {

// Covers two tables keyed by file and renderer: ForcedFile, which can hold several choices for one
// pair, and AuxFileData, which holds one row for each pair.
class DBForcedTest : public tsm::test::MainDBTest {
protected:
    // Container and video codec are fixed, so rows differ only in the file, the device and the two
    // codecs that the queries and deletes are tested on.
    static CDBForcedFile Forced(long long fileID, long long deviceID, const std::string& subtitles,
                                const std::string& audio = "ac3") {
        CDBForcedFile forced;
        forced.FileID = fileID;
        forced.DeviceID = deviceID;
        forced.ContainerID = "mpeg-ps";
        forced.VideoCodecID = "mpeg2video";
        forced.AudioCodecID = audio;
        forced.SubtitleCodecID = subtitles;
        return forced;
    }
};

TEST_F(DBForcedTest, ARowRoundTripsEveryColumn) {
    CDBForcedFile forced = Forced(1, 2, "libass");
    // Larger than 32 bits can hold, so a narrowed column, bind or read would lose it.
    forced.VideoIndex = 5000000000LL;
    forced.AudioIndex = 6;
    forced.SubtitleIndex = 7;
    forced.AspectRatio = 3;
    forced.Upscale = true;
    forced.IsRemuxing = true;
    forced.AudioSync = false;
    forced.FrameRate = 4;
    forced.DeviceSystem = 5;
    db->AddForcedFile(forced);
    // Looks at the raw row first, so two errors that cancel out in writing and reading are still
    // caught for these columns.
    EXPECT_EQ(Text("SELECT IsRemuxing || ' ' || AudioSync || ' ' || VideoIndex FROM ForcedFile"), "1 0 5000000000");

    // Only the two key fields are set; GetForcedFile fills in the rest of the same record.
    CDBForcedFile read;
    read.FileID = 1;
    read.DeviceID = 2;
    db->GetForcedFile(read);
    EXPECT_EQ(read.ContainerID + " " + read.VideoCodecID + " " + read.AudioCodecID + " " + read.SubtitleCodecID,
              "mpeg-ps mpeg2video ac3 libass");
    EXPECT_EQ(read.VideoIndex, 5000000000LL);
    EXPECT_EQ(read.AudioIndex + read.SubtitleIndex, 13);
    // Packs three fields into one number, one digit each: 3, 4 and 5 give 345, and swapped fields
    // would give another number.
    EXPECT_EQ(read.AspectRatio * 100 + read.FrameRate * 10 + read.DeviceSystem, 345);
    EXPECT_TRUE(read.Upscale);
    EXPECT_TRUE(read.IsRemuxing);
    EXPECT_FALSE(read.AudioSync);

    CDBForcedFile none;
    none.FileID = 1;
    none.DeviceID = 3;
    db->GetForcedFile(none);
    EXPECT_EQ(none.ContainerID, "") << "no row leaves the record alone";
}

// The flag limits a call to rows whose subtitle codec is "libass"; rows with "embed" count only
// when it is false.
TEST_F(DBForcedTest, BurnInOnlyNarrowsQueriesAndDeletes) {
    db->AddForcedFile(Forced(1, 2, "embed"));
    db->AddForcedFile(Forced(1, 3, "libass"));
    db->AddForcedFile(Forced(2, 3, "embed"));
    EXPECT_TRUE(db->HasForcedFile(1, 2, false));
    EXPECT_FALSE(db->HasForcedFile(1, 2, true));
    EXPECT_TRUE(db->HasForcedFile(1, 3, true));
    EXPECT_FALSE(db->HasForcedFile(2, 2, false));

    std::list<std::unique_ptr<CDBForcedFile>> list;
    EXPECT_EQ(db->GetForcedFilesOfDevice(3, list, true), 1);
    // The list still holds the row from the call before and gains both rows of device 3. The
    // result 3 is therefore the length of the list, not the number of rows just added.
    EXPECT_EQ(db->GetForcedFilesOfDevice(3, list, false), 3);
    list.clear();
    EXPECT_EQ(db->GetForcedFilesOfFile(1, list), 2);
    EXPECT_EQ(list.back()->DeviceID, 3);

    // The row for this pair has "embed", so the narrowed delete must leave it; only the full
    // delete below removes it.
    db->DeleteForcedFiles(1, 2, true);
    EXPECT_TRUE(db->HasForcedFile(1, 2, false));
    db->DeleteForcedFiles(1, 2, false);
    EXPECT_FALSE(db->HasForcedFile(1, 2, false));
    db->DeleteForcedFilesOfFile(1);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM ForcedFile"), 1);
}

TEST_F(DBForcedTest, DeletingOneChoiceComparesItsTextsExactly) {
    db->AddForcedFile(Forced(1, 2, "", "ac3"));
    db->AddForcedFile(Forced(1, 2, "", "AC3"));
    // The record asks for "libass" while the stored rows have no subtitle codec, yet the "ac3" row
    // goes: subtitles play no part in the match. The audio codec is compared with its case, so
    // "AC3" stays.
    db->DeleteForcedFile(Forced(1, 2, "libass", "ac3"));
    EXPECT_EQ(Text("SELECT group_concat(AudioCodecID) FROM ForcedFile"), "AC3");
}

TEST_F(DBForcedTest, ABookmarkIsOneRowPerFileAndRenderer) {
    db->SetAuxFileData(1, 2, "0I5I11", "120", "video", "7");
    // Writing the same pair again replaces the row, so the later values 240 and 8 are the ones
    // read back.
    db->SetAuxFileData(1, 2, "0I5I11", "240", "video", "8");
    db->SetAuxFileData(1, 3, "a", "b", "c", "d");
    EXPECT_EQ(Number("SELECT COUNT(*) FROM AuxFileData"), 2);
    std::string a, b, c, d;
    db->GetAuxFileData(1, 2, a, b, c, d);
    EXPECT_EQ(a + " " + b + " " + c + " " + d, "0I5I11 240 video 8");
    // Only `f` starts with a text. Without a row for the pair none of the four is touched, and
    // joined together they still read "keep".
    std::string e, f = "keep", g, h;
    db->GetAuxFileData(9, 2, e, f, g, h);
    EXPECT_EQ(e + f + g + h, "keep");
}

}  // namespace
