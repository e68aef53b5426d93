// The transcoding queue.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core/Database/Helper/DBHelperTestSupport.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBStreaming.h"

using tsm::test::RawDB;

namespace {

// Exercises the transcoding queue from adding a row to cleaning up after a program that died. Rows
// are added through the helper with chosen status, origin and start time, since these three decide
// which row is served next, which are cancelled and which are removed at a first open. Results
// come back through the helper's getters or a raw connection. The last test also makes real output
// files, because the first open deletes some of those together with their rows.
CDBTranscoding Transcode(const std::string& path, int status, int origin, double startTime) {
    CDBTranscoding t;
    t.FileID = 1;
    t.DeviceID = 2;
    t.TranscodingPath = path;
    t.Status = status;
    t.Origin = origin;
    t.StartTime = tsm::OleDateTime(startTime);
    return t;
}

class HelperTranscodingTest : public tsm::test::HelperTest {
protected:
    // Keeps the order in which the helper returns the rows, so a comparison checks the sorting as
    // well as the selection.
    std::vector<long long> Ids(bool waiting, bool all) {
        std::vector<std::unique_ptr<CDBTranscoding>> list;
        Server()->GetTranscodings(list, waiting, all);
        std::vector<long long> ids;
        for (auto& t : list) ids.push_back(t->ID);
        return ids;
    }
};

// Distinct values in every member catch a column bound or read in the wrong place.
TEST_F(HelperTranscodingTest, EveryColumnRoundTripsAndProgressKeepsSixtyFourBits) {
    CDBTranscoding t = Transcode("/tc/Films/12-41.mkv", 2, 1, 45678.25);
    t.FileID = 12;
    t.DeviceID = 3;
    t.FilePath = "/media/film.avi";
    t.FileTitle = "Film";
    t.FileType = 11;
    t.FileSubtype = 4;
    t.FileDuration = 7200000000LL;
    // These three progress values are stored first and then replaced by SetTranscodingProgress, so
    // the expected record is changed to match before the comparison.
    t.CurrentDuration = 5;
    t.CurrentFps = 25;
    t.CurrentBitrate = 4000;
    t.ContainerID = "mkv";
    t.ContainerName = "Matroska";
    t.VideoCodecID = "h264";
    t.VideoCodecName = "H.264";
    t.VideoStreamID = 31;
    t.AudioCodecID = "aac";
    t.AudioCodecName = "AAC";
    t.AudioStreamID = 32;
    t.SubtitleCodecID = "ass";
    t.SubtitleCodecName = "ASS";
    t.SubtitleStreamID = 33;
    t.IsRemuxing = true;
    // False between two true switches, so a swap with either neighbour would show.
    t.AudioSync = false;
    t.OverwriteExisting = true;
    t.AspectRatio = 3;
    t.Upscale = true;
    t.FrameRate = 50;
    t.DeviceSystem = 2;

    CDBHelper* db = Server();
    const long long id = db->AddTranscoding(t);
    ASSERT_GT(id, 0);
    // Past 32 bits: more than an hour of progress in microseconds.
    db->SetTranscodingProgress(id, 5000000000LL, 30, 3500);
    t.CurrentDuration = 5000000000LL;
    t.CurrentFps = 30;
    t.CurrentBitrate = 3500;

    std::unique_ptr<CDBTranscoding> read;
    db->GetTranscoding(id, read);
    ASSERT_TRUE(read);
    const CDBTranscoding& r = *read;
    EXPECT_EQ(r.ID, id);
    // Numbers and switches are widened to one type, so a single comparison covers them all and a
    // failure prints both lists.
    EXPECT_EQ((std::vector<long long>{r.FileID,           r.DeviceID,        r.FileType,      r.FileSubtype,
                                      r.FileDuration,     r.CurrentDuration, r.CurrentFps,    r.CurrentBitrate,
                                      r.Origin,           r.Status,          r.VideoStreamID, r.AudioStreamID,
                                      r.SubtitleStreamID, r.IsRemuxing,      r.AudioSync,     r.OverwriteExisting,
                                      r.AspectRatio,      r.Upscale,         r.FrameRate,     r.DeviceSystem}),
              (std::vector<long long>{t.FileID,           t.DeviceID,        t.FileType,      t.FileSubtype,
                                      t.FileDuration,     t.CurrentDuration, t.CurrentFps,    t.CurrentBitrate,
                                      t.Origin,           t.Status,          t.VideoStreamID, t.AudioStreamID,
                                      t.SubtitleStreamID, t.IsRemuxing,      t.AudioSync,     t.OverwriteExisting,
                                      t.AspectRatio,      t.Upscale,         t.FrameRate,     t.DeviceSystem}));
    EXPECT_EQ((std::vector<std::string>{r.FilePath, r.FileTitle, r.TranscodingPath, r.ContainerID, r.ContainerName,
                                        r.VideoCodecID, r.VideoCodecName, r.AudioCodecID, r.AudioCodecName,
                                        r.SubtitleCodecID, r.SubtitleCodecName}),
              (std::vector<std::string>{t.FilePath, t.FileTitle, t.TranscodingPath, t.ContainerID, t.ContainerName,
                                        t.VideoCodecID, t.VideoCodecName, t.AudioCodecID, t.AudioCodecName,
                                        t.SubtitleCodecID, t.SubtitleCodecName}));
    // 45678.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(r.StartTime.Value(), 45678.25);

    // Output paths are compared exactly, as the file system does.
    EXPECT_EQ(db->GetTranscodingID("/tc/Films/12-41.mkv"), id);
    EXPECT_EQ(db->GetTranscodingID("/tc/films/12-41.mkv"), 0);
    EXPECT_EQ(db->GetTranscodingPath(id), "/tc/Films/12-41.mkv");
    db->DeleteTranscoding(id);
    std::unique_ptr<CDBTranscoding> gone;
    db->GetTranscoding(id, gone);
    EXPECT_FALSE(gone);
    // A missing row gives an empty path; the cleanup test below relies on this to see that a row
    // has gone.
    EXPECT_EQ(db->GetTranscodingPath(id), "");
}

TEST_F(HelperTranscodingTest, TheQueueServesTheOldestQueuedRowAndListsNewestFirst) {
    CDBHelper* db = Server();
    EXPECT_EQ(db->GetNextQueuedTranscodingID(), 0);
    // Held with status 9 and given the earliest start time, so it would be served first if the
    // status were not looked at.
    const long long held = db->AddTranscoding(Transcode("/tc/a", 9, 1, 45000.0));
    EXPECT_EQ(db->GetNextQueuedTranscodingID(), 0);  // held rows are never taken
    // Start times are fractions of a day, so 10.0 / 24 is ten o'clock. The ten o'clock row is
    // added before the nine o'clock one, which shows that the start time decides and not the id.
    // The nine o'clock row has origin 2, so the server is also offered rows of the other program.
    const long long ten = db->AddTranscoding(Transcode("/tc/b", 1, 1, 45000.0 + 10.0 / 24));
    const long long nine = db->AddTranscoding(Transcode("/tc/c", 1, 2, 45000.0 + 9.0 / 24));
    const long long running = db->AddTranscoding(Transcode("/tc/d", 3, 2, 45000.0 + 11.0 / 24));
    EXPECT_EQ(db->GetNextQueuedTranscodingID(), nine);

    // Newest start first: eleven, ten, nine, then the held row at midnight. The next two calls
    // split the same rows: the first leaves out the running one, the second returns nothing else.
    EXPECT_EQ(Ids(false, true), (std::vector<long long>{running, ten, nine, held}));
    EXPECT_EQ(Ids(true, false), (std::vector<long long>{ten, nine, held}));
    EXPECT_EQ(Ids(false, false), (std::vector<long long>{running}));
    EXPECT_EQ(db->GetTranscodingCount(1), 2);
}

TEST_F(HelperTranscodingTest, CancelRequestsReachTheRowsTheyName) {
    // Side 0 reaches the rows of both programs, 1 and 2 those of one origin. With all set, running
    // rows are cancelled too, otherwise only queued ones. The paths name side and status: "/tc/d3"
    // is the desktop's row with status 3.
    struct Case {
        int side;
        bool all;
        std::vector<std::string> cancelled;  // paths set to 6
    } cases[] = {
        {0, true, {"/tc/s1", "/tc/s3", "/tc/d1", "/tc/d3"}},
        {0, false, {"/tc/s1", "/tc/d1"}},
        {1, true, {"/tc/s1", "/tc/s3"}},
        {1, false, {"/tc/s1"}},
        {2, false, {"/tc/d1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << (c.all ? " all" : " queued"));
        CDBHelper* db = Server();
        // The cases share one file, and a path left from the round before would make the insert
        // fail.
        RawDB(File()).Exec("DELETE FROM Transcoding");
        db->AddTranscoding(Transcode("/tc/s1", 1, 1, 1.0));
        db->AddTranscoding(Transcode("/tc/s3", 3, 1, 2.0));
        db->AddTranscoding(Transcode("/tc/d1", 1, 2, 3.0));
        db->AddTranscoding(Transcode("/tc/d3", 3, 2, 4.0));
        db->CancelTranscodings(c.side, c.all);
        std::vector<std::string> cancelled;
        for (auto& row : RawDB(File()).Rows("SELECT TranscodingPath FROM Transcoding WHERE Status=6 ORDER BY ID"))
            cancelled.push_back(row[0]);
        EXPECT_EQ(cancelled, c.cancelled);
    }
}

TEST_F(HelperTranscodingTest, TheLastStreamedTranscodeComesFromTheNewestStreamThatHasOne) {
    CDBHelper* db = Server();
    EXPECT_EQ(db->GetLastStreamedTranscodingID(), 0);
    const long long older = db->AddTranscoding(Transcode("/tc/a", 3, 1, 1.0));
    const long long newer = db->AddTranscoding(Transcode("/tc/b", 4, 1, 2.0));
    // Each call uses another file id, because a file and device pair can have only one streaming
    // row.
    auto stream = [&](long long file, long long transcoding, double lastSent) {
        CDBStreaming s;
        s.FileID = file;
        s.DeviceID = 1;
        s.TranscodingID = transcoding;
        s.LastSent = tsm::OleDateTime(lastSent);
        return db->AddStreaming(s);
    };
    stream(1, older, 100.0);
    stream(2, newer, 200.0);
    stream(3, 0, 300.0);  // sent as it is: no transcode
    // The stream sent at 300 is the newest but names no transcode, so the one sent at 200 decides.
    EXPECT_EQ(db->GetLastStreamedTranscodingID(), newer);
    db->DeleteTranscoding(newer);
    // The stream sent at 200 still names the deleted row. The answer is then 0, and the older
    // transcode does not take its place.
    EXPECT_EQ(db->GetLastStreamedTranscodingID(), 0);
}

TEST_F(HelperTranscodingTest, AFailedInsertReturnsZeroNotTheLastInsertedId) {
    CDBHelper* db = Server();
    // A successful insert comes first, so the connection has a last inserted id that a careless
    // failure path could return.
    ASSERT_GT(db->AddTranscoding(Transcode("/tc/a", 1, 1, 1.0)), 0);
    RawDB(File()).Exec("CREATE TRIGGER Refuse BEFORE INSERT ON Transcoding BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(db->AddTranscoding(Transcode("/tc/b", 1, 1, 2.0)), 0);
}

}  // namespace

namespace {

// A program that died mid-transcode left an output that would pass for a finished
// rendition: its next start deletes the outputs of the rows an encoder was working
// on, and nothing else.
TEST_F(HelperTranscodingTest, TheFirstOpenDeletesTheOutputsOfItsUnfinishedRunsOnly) {
    // The row and its file have separate fates. Statuses 2 to 5 lose both, 6 to 9 lose only the
    // row, and a queued row keeps both, as does a row of the other program.
    struct Case {
        int status, origin;
        bool fileGoes, rowGoes;
    } cases[] = {
        {1, 1, false, false},  // queued: waits for the next run
        {2, 1, true, true},   {3, 1, true, true},  {4, 1, true, true},
        {5, 1, true, true},   {6, 1, false, true},                        // a stop request, perhaps of a queued entry
        {7, 1, false, true},                                              // done
        {8, 1, false, true},  {9, 1, false, true}, {3, 2, false, false},  // the other program's
    };
    std::vector<std::pair<long long, std::string>> rows;
    int index = 0;
    for (const Case& c : cases) {
        // The index makes each path different, as two rows cannot share an output path.
        const std::string path = data.Path() + "out" + std::to_string(++index) + ".ts";
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        rows.emplace_back(Server()->AddTranscoding(Transcode(path, c.status, c.origin, 45678.0 + index)), path);
    }
    // A live stream's row names an address: nothing of that name is touched.
    Server()->AddTranscoding(Transcode("127.0.0.1:5000", 3, 1, 45679.0));
    // Closes the connection and forgets the first open, so the first Server() call in the loop
    // below opens the file as a new process would and does the cleanup.
    CDBHelper::ReleaseDB(true);
    CDBHelper::ForgetFirstOpenForTests();

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("status " + std::to_string(cases[i].status) + ", origin " + std::to_string(cases[i].origin));
        // rows was filled in the order of cases, so the same index names the expected result. An
        // empty path means that the row is gone, and a failing access that the file is.
        EXPECT_EQ(Server()->GetTranscodingPath(rows[i].first).empty(), cases[i].rowGoes);
        EXPECT_EQ(::access(rows[i].second.c_str(), F_OK) != 0, cases[i].fileGoes);
    }
}

}  // namespace
