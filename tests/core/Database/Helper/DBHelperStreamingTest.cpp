// Streams and the Processing flag the two programs' status threads share.

#include <gtest/gtest.h>

#include "core/Database/Helper/DBHelperTestSupport.h"
#include "core/Records/DBStreaming.h"

using tsm::test::RawDB;

namespace {

CDBStreaming Stream(long long file, long long device, int origin = 1) {
    CDBStreaming s;
    s.FileID = file;
    s.DeviceID = device;
    s.Origin = origin;
    return s;
}

// One pass of a streaming-status thread, split where the test steps in.
bool BeginPass(CDBHelper& db) {
    if (!db.IsStreaming(false) || db.IsStreamingProcessing()) return false;
    db.SetStreamingProcessing(true);
    return true;
}

class HelperStreamingTest : public tsm::test::HelperTest {};

TEST_F(HelperStreamingTest, ARowPerFileAndDeviceThatUpdatesShowAgain) {
    CDBHelper* db = Server();
    CDBStreaming s = Stream(12, 3);
    s.FilePath = "/media/song.flac";
    s.FileTitle = "Song";
    s.FileType = 10;
    s.FileSubtype = 1;
    s.FileDuration = 240000000LL;
    s.CurrentByte = 4096;
    s.TotalBytes = 6000000000LL;
    s.StartTime = tsm::OleDateTime(45678.25);
    s.LastSent = tsm::OleDateTime(45678.3);
    s.PlayCountSet = true;
    s.TranscodingID = 8;
    s.StatusSeconds = 9;
    const long long id = db->AddStreaming(s);
    ASSERT_GT(id, 0);
    EXPECT_EQ(db->GetStreamingID(12, 3), id);
    // The pair has its row already: no second row, and no id of another row.
    EXPECT_EQ(db->AddStreaming(Stream(12, 3)), 0);
    EXPECT_EQ(db->GetStreamingID(12, 4), 0);

    std::vector<std::unique_ptr<CDBStreaming>> rows;
    ASSERT_EQ(db->GetStreamings(rows, false), 1);
    const CDBStreaming& r = *rows[0];
    EXPECT_EQ(
        (std::vector<long long>{r.ID, r.FileID, r.DeviceID, r.FileType, r.FileSubtype, r.FileDuration, r.CurrentByte,
                                r.TotalBytes, r.Origin, r.Visible, r.PlayCountSet, r.TranscodingID, r.StatusSeconds}),
        (std::vector<long long>{id, 12, 3, 10, 1, 240000000LL, 4096, 6000000000LL, 1, 1, 1, 8, 9}));
    EXPECT_EQ(r.FilePath, s.FilePath);
    EXPECT_EQ(r.FileTitle, s.FileTitle);
    EXPECT_EQ(r.StartTime.Value(), 45678.25);
    EXPECT_EQ(r.LastSent.Value(), 45678.3);

    db->SetStreamingVisible(id, false);
    EXPECT_FALSE(db->IsStreaming(true));
    EXPECT_TRUE(db->IsStreaming(false));
    rows.clear();
    EXPECT_EQ(db->GetStreamings(rows, true), 0);
    db->UpdateStreaming(id, 8192, 6000000001LL);
    EXPECT_TRUE(db->IsStreaming(true));
    EXPECT_EQ(RawDB(File()).Rows("SELECT CurrentByte, TotalBytes, LastSent, Visible FROM Streaming"),
              (std::vector<std::vector<std::string>>{{"8192", "6000000001", "45678.5", "1"}}));
    db->SetStreamingPlayCountSet(id, false);
    db->DeleteStreaming(id);
    EXPECT_FALSE(db->IsStreaming(false));
}

TEST_F(HelperStreamingTest, OneProgramsPassHoldsTheOtherBackUntilItEnds) {
    CDBHelper* server = Server();
    auto desktop = Desktop();
    EXPECT_FALSE(server->IsStreamingProcessing());
    EXPECT_FALSE(BeginPass(*server));  // nothing streams, no pass
    server->AddStreaming(Stream(1, 1));

    ASSERT_TRUE(BeginPass(*server));
    EXPECT_FALSE(BeginPass(*desktop));
    server->AddStreaming(Stream(2, 1));  // a row added during the pass starts without the flag
    EXPECT_EQ(RawDB(File()).Value("SELECT Processing FROM Streaming WHERE FileID=2"), "0");
    server->SetStreamingProcessing(false);
    EXPECT_TRUE(BeginPass(*desktop));
    desktop->SetStreamingProcessing(false);
}

TEST_F(HelperStreamingTest, AFlagLeftByAProgramThatDiedIsClearedWhenEitherProgramStarts) {
    CDBHelper* server = Server();
    server->AddStreaming(Stream(1, 1, 1));
    server->AddStreaming(Stream(2, 1, 2));
    auto dieDuringPass = [&] {
        auto desktop = Desktop();
        ASSERT_TRUE(BeginPass(*desktop));
    };  // the desktop program ends in the middle of its pass, its flag left on every row

    dieDuringPass();
    EXPECT_FALSE(BeginPass(*server));
    CDBHelper::ForgetFirstOpenForTests();
    Desktop();  // the desktop program starts again
    EXPECT_TRUE(BeginPass(*server));
    server->SetStreamingProcessing(false);

    server->AddStreaming(Stream(2, 1, 2));  // its restart took the desktop's own row
    dieDuringPass();
    CDBHelper::ReleaseDB(true);
    CDBHelper::ForgetFirstOpenForTests();
    server = Server();  // the server starts again; the desktop's row stays
    EXPECT_TRUE(BeginPass(*server));
}

}  // namespace
