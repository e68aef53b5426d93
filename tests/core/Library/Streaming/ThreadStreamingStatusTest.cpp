/*
 * Checks the pass over the Streaming rows, which counts plays, hides quiet rows, deletes finished
 * ones and stops the transcodes of abandoned live streams. Most tests replace the clock: Stream
 * adds a row with times relative to kStart, PassAt moves the clock and runs one pass in the test's
 * own thread, and Row and PlayCount read back the outcome. Two tests go back to the real clock,
 * because threads run the passes there. A pass must first claim the rows, which keeps the server's
 * and the desktop program's passes apart. Reconnect follows the use of a status object, since that
 * object lets go of the calling thread's connections.
 */
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Library/LibraryTestSupport.h"
#include "core/Library/Streaming/ThreadStreamingStatus.h"
#include "core/Library/Streaming/TranscodingStopper.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBStreaming.h"
#include "platform/runtime/OleDateTimeSpan.h"

namespace {

using namespace tsm::test;

// A span is given in days, so 43200 seconds become 0.5. The divisor is a double because
// whole-number division would turn anything under a day into 0.
tsm::OleDateTimeSpan Seconds(long long seconds) { return tsm::OleDateTimeSpan(seconds / 86400.0); }

// Notes the IDs it is asked to stop, in order and with repeats, so comparing the whole vector also
// shows a transcode that was stopped twice.
class RecordingStopper : public CTranscodingStopper {
public:
    void StopTranscoding(long long transcodingID) override { stopped.push_back(transcodingID); }
    std::vector<long long> stopped;
};

class ThreadStreamingStatusTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The clock may be asked from several threads, hence the lock around m_Now.
        CDBHelper::SetClockForTests([this] {
            std::lock_guard<std::mutex> guard(m_ClockLock);
            return m_Now;
        });
    }
    void TearDown() override {
        // The installed clock refers to this fixture, so it has to go before the fixture is
        // destroyed.
        CDBHelper::SetClockForTests(nullptr);
        CThreadStreamingStatus::s_PassIntervalMs = -1;
        LibraryTest::TearDown();
    }

    void SetNow(const tsm::OleDateTime& now) {
        std::lock_guard<std::mutex> guard(m_ClockLock);
        m_Now = now;
    }
    // A Streaming row of a new library file, started `started` seconds before the
    // clock's start and last read `lastRead` seconds before it.
    long long Stream(int type, long long durationSeconds, long long started, long long lastRead,
                     long long currentByte = 0, long long totalBytes = 0, long long transcodingID = 0) {
        CDBStreaming row;
        // The counter gives each file a name of its own. Durations are stored in microseconds: 200
        // s become 200000000.
        row.FileID = AddFile(media.File("f" + std::to_string(++m_Files)), type, durationSeconds * 1000000);
        Run("UPDATE Files SET PlayCount=0 WHERE ID=" + std::to_string(row.FileID));  // as the library adds files
        row.DeviceID = 1;
        row.FileType = type;
        row.FileDuration = durationSeconds * 1000000;
        row.CurrentByte = currentByte;
        row.TotalBytes = totalBytes;
        row.Origin = 1;
        // Both times count back from kStart, not from the current test time. A stream started 1800
        // s before has the start time 19:30:00, even if a pass has already moved the clock.
        row.StartTime = kStart - Seconds(started);
        row.LastSent = kStart - Seconds(lastRead);
        row.TranscodingID = transcodingID;
        EXPECT_GT(helper->AddStreaming(row), 0);
        // This is the file's ID and not the row's; tests get the row's ID through GetStreamingID
        // with device 1.
        return row.FileID;
    }
    long long PlayCount(long long fileID) const {
        return Number("SELECT PlayCount FROM Files WHERE ID=" + std::to_string(fileID));
    }
    std::string Row(long long fileID) const {
        // Gives the three flags as one string: "0 1 0" is a hidden row whose play has been counted
        // and which no pass has claimed. A deleted row reads "<no row>".
        return HelperText("SELECT Visible || ' ' || PlayCountSet || ' ' || Processing FROM Streaming WHERE FileID=" +
                          std::to_string(fileID));
    }
    // One pass at `secondsLater` after the clock's start.
    bool PassAt(CThreadStreamingStatus& status, long long secondsLater) {
        // Seconds count from kStart and do not add up: PassAt 4 followed by PassAt 5 is one second
        // of test time. The result is false when the rows are claimed by another pass.
        SetNow(kStart + Seconds(secondsLater));
        return status.ProcessStreaming();
    }

    const tsm::OleDateTime kStart{2026, 3, 14, 20, 0, 0};
    std::mutex m_ClockLock;
    tsm::OleDateTime m_Now = kStart;
    int m_Files = 0;
};

TEST_F(ThreadStreamingStatusTest, AFileCountsAsPlayedOnceWhenBothItsTimeAndHalfItsBytesHavePassed) {
    struct Case {
        int percent;
        long long duration, started, currentByte, totalBytes;
        bool counted;
    };
    // The time needed is the percentage of the duration: 30 % of 6000 s is 1800 s, and 95 % is
    // 5700 s.
    const Case cases[] = {
        {30, 6000, 1800, 50, 100, true},     // the time rule's own example
        {30, 6000, 1799, 50, 100, false},    // half sent long ago, but the time is one second short
        {30, 6000, 1800, 49, 100, false},    // not yet half the bytes
        {30, 6000, 5000, 100, 0, false},     // nothing known of the size
        {100, 6000, 5699, 100, 100, false},  // a percentage above 95 counts as 95
        {100, 6000, 5700, 100, 100, true},
        {30, 0, 0, 50, 100, true},  // no duration: the bytes alone decide, in the only pass
        {30, 0, 0, 10, 100, false},
    };
    for (const Case& c : cases) {
        Reconnect();  // the last case's thread object let go of this thread's connections
        SCOPED_TRACE("percent " + std::to_string(c.percent) + ", started " + std::to_string(c.started) + ", bytes " +
                     std::to_string(c.currentByte) + "/" + std::to_string(c.totalBytes));
        // The percentage must be stored before LoadPlayCountPercent reads it into the object that
        // runs the passes.
        CDBConfig::GetDB(true, false)->SetPlayCountPercent(c.percent);
        CThreadStreamingStatus status(true, nullptr);
        status.LoadPlayCountPercent();
        const long long file = Stream(11, c.duration, c.started, 0, c.currentByte, c.totalBytes);
        EXPECT_TRUE(PassAt(status, 0));
        EXPECT_EQ(PlayCount(file), c.counted ? 1 : 0);
        // A second pass at the same moment must not count the play again.
        PassAt(status, 0);
        EXPECT_EQ(PlayCount(file), c.counted ? 1 : 0);
        // Leaves the next case with no row but its own.
        helper->DeleteStreaming(helper->GetStreamingID(file, 1));
    }
    Reconnect();
}

TEST_F(ThreadStreamingStatusTest, RowsOfFilesAreHiddenWhenQuietOrFullySentAndDeletedOnceTheDurationHasPassed) {
    CThreadStreamingStatus status(true, nullptr);
    // Audio sent in full at once, its 200 s not yet over.
    const long long sent = Stream(10, 200, 0, 0, 1000, 1000);
    // Video read a little, then paused by the renderer.
    const long long paused = Stream(11, 600, 0, 0, 10, 1000);

    // Both rows were last read at the clock's start: after four quiet seconds they still show,
    // after five they are hidden.
    PassAt(status, 4);
    EXPECT_EQ(Row(sent), "1 0 0");
    EXPECT_EQ(Row(paused), "1 0 0");
    PassAt(status, 5);
    EXPECT_EQ(Row(sent), "0 0 0");
    EXPECT_EQ(Row(paused), "0 0 0");
    // A read shows the row again.
    helper->UpdateStreaming(helper->GetStreamingID(paused, 1), 20, 1000);
    // The read was recorded with the clock at 5 s, so the row has been quiet for only one second.
    PassAt(status, 6);
    EXPECT_EQ(Row(paused), "1 0 0");

    // One second before its 200 s are over, the audio is counted but its row is still there; at
    // 200 it goes. The video lasts 600 s, so its row stays, hidden.
    PassAt(status, 199);
    EXPECT_EQ(Row(sent), "0 1 0");
    EXPECT_EQ(PlayCount(sent), 1);
    PassAt(status, 200);
    EXPECT_EQ(Row(sent), "<no row>");
    EXPECT_EQ(Row(paused), "0 0 0");
    Reconnect();
}

// A renderer keeping up with the encoder has read all of the rendition written so
// far: its stream still shows while the transcode runs, and goes once it has ended.
TEST_F(ThreadStreamingStatusTest, ARenditionReadAsFastAsItIsWrittenShowsUntilItsTranscodeEnds) {
    CThreadStreamingStatus status(true, nullptr);
    CDBTranscoding transcode;
    transcode.FileTitle = "Harbour";
    transcode.FileType = 11;
    transcode.Status = 3;
    transcode.TranscodingPath = media.File("harbour.tsmv");
    const long long transcodingID = helper->AddTranscoding(transcode);
    ASSERT_GT(transcodingID, 0);
    const long long rendition = Stream(11, 600, 0, 0, 5000, 5000, transcodingID);
    const long long streamingID = helper->GetStreamingID(rendition, 1);

    for (long long second : {5, 7, 9}) {
        // The clock is set before the update so that the read is recorded at this second; PassAt
        // then sets the same time again.
        SetNow(kStart + Seconds(second));
        helper->UpdateStreaming(streamingID, 5000 + second, 5000 + second);  // the encoder's last bytes, read
        PassAt(status, second);
        EXPECT_EQ(Row(rendition), "1 0 0") << second;
    }
    helper->DeleteTranscoding(transcodingID);
    // The last read was at 9 s, so one quiet second cannot be what hides the row. All its bytes
    // are sent, and with the Transcoding row gone nothing keeps it visible.
    PassAt(status, 10);
    EXPECT_EQ(Row(rendition), "0 0 0");
    Reconnect();
}

TEST_F(ThreadStreamingStatusTest, APhotoCountsOnceAtItsFirstPassAndItsFoldersAreAnnounced) {
    std::mutex lock;
    std::vector<uint32_t> signals;
    CThreadWatchMutex watcher(
        true,
        [&](uint32_t index) {
            // The callback runs on the watcher's thread while the test polls `signals`.
            std::lock_guard<std::mutex> guard(lock);
            signals.push_back(index);
            return 0;
        },
        nullptr, nullptr, nullptr);
    ASSERT_EQ(watcher.Start(), 0);
    CDBHelper::SetClockForTests(nullptr);  // the thread's own passes, at their own pace

    const long long photo = Stream(12, 0, 0, 0);
    const long long first = AddDiskFolder("Photos", 2), second = AddDiskFolder("Holiday", first);
    Link(photo, first);
    Link(photo, second);
    // The photo's row and both folder links are in place before the thread starts, so its first
    // pass already finds them. The status is held by pointer so that it can be ended before the
    // watcher it refers to.
    auto status = std::make_unique<CThreadStreamingStatus>(true, &watcher);
    ASSERT_EQ(status->Start(), 0);
    EXPECT_TRUE(WaitUntil([&] { return HelperNumber("SELECT count(*) FROM Streaming") == 0; }, 3000));
    EXPECT_EQ(PlayCount(photo), 1);
    // The inner ORDER BY fixes the order of the joined IDs, as rows would otherwise come in no
    // promised order.
    EXPECT_EQ(HelperText("SELECT group_concat(FolderID, ',') FROM (SELECT FolderID FROM UpdateIDs ORDER BY 1)"),
              std::to_string(first) + "," + std::to_string(second));
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        // One signal is expected for the photo, although two folders were announced.
        return signals == std::vector<uint32_t>{7};
    }));
    status.reset();
    Reconnect();
    EXPECT_EQ(PlayCount(photo), 1);
    CThreadWatchMutex::TriggerMutex(0);
    watcher.Wait();
}

TEST_F(ThreadStreamingStatusTest, AnAbandonedLiveStreamIsHiddenThenDeletedAndItsTranscodeStopped) {
    struct Case {
        int type;
        long long limit;
    };
    // The second number is the quiet time in seconds after which the row is deleted: 45 for type
    // 60 and 15 for type 50.
    for (const Case c : {Case{60, 45}, Case{50, 15}}) {
        Reconnect();
        SCOPED_TRACE("type " + std::to_string(c.type));
        // Declared before the status, which keeps its address, so it is destroyed after it.
        RecordingStopper stopper;
        CThreadStreamingStatus status(true, nullptr, &stopper);
        CDBTranscoding transcode;
        transcode.Status = 3;
        transcode.TranscodingPath = media.File("live" + std::to_string(c.type));
        const long long transcodeID = helper->AddTranscoding(transcode);
        const long long live = Stream(c.type, 0, 0, 0, 0, 0, transcodeID);
        for (long long device : {1, 2}) {
            CDBForcedFile forced;
            forced.FileID = live;
            forced.DeviceID = device;
            db->AddForcedFile(forced);
        }

        PassAt(status, 4);
        EXPECT_EQ(Row(live), "1 0 0");
        PassAt(status, 5);
        EXPECT_EQ(Row(live), "0 0 0");
        // One second before the limit, at 44 or 14 s, the row is hidden but still there and its
        // transcode is untouched.
        PassAt(status, c.limit - 1);
        EXPECT_EQ(Row(live), "0 0 0");
        EXPECT_EQ(HelperNumber("SELECT Status FROM Transcoding WHERE ID=" + std::to_string(transcodeID)), 3);
        PassAt(status, c.limit);
        EXPECT_EQ(Row(live), "<no row>");
        EXPECT_EQ(HelperNumber("SELECT Status FROM Transcoding WHERE ID=" + std::to_string(transcodeID)), 6);
        EXPECT_EQ(stopper.stopped, std::vector<long long>{transcodeID});
        // The stream belonged to device 1, so only that device's forced entry goes with it; the
        // one for device 2 stays.
        EXPECT_EQ(Number("SELECT group_concat(DeviceID) FROM ForcedFile WHERE FileID=" + std::to_string(live)), 2);
        EXPECT_EQ(PlayCount(live), 0);
    }
    Reconnect();
}

TEST_F(ThreadStreamingStatusTest, AClaimLeftByAPassThatDiedIsTakenOverAfterAMinute) {
    CThreadStreamingStatus status(true, nullptr);
    const long long photo = Stream(12, 0, 0, 0);
    // The claim is made with the clock at kStart, so the passes at 0 and 59 s are refused and the
    // one at 60 s takes over.
    helper->SetStreamingProcessing(true);  // a pass of the other program, killed half-way

    EXPECT_FALSE(PassAt(status, 0));
    EXPECT_FALSE(PassAt(status, 59));
    EXPECT_EQ(PlayCount(photo), 0);
    EXPECT_TRUE(PassAt(status, 60));
    EXPECT_EQ(PlayCount(photo), 1);
    EXPECT_EQ(HelperNumber("SELECT count(*) FROM Streaming"), 0);

    // The claim takes every row, and the end of the pass frees them all.
    Stream(11, 600, 0, 0);
    Stream(11, 600, 0, 0);
    EXPECT_TRUE(helper->ClaimStreamingRows());
    EXPECT_EQ(HelperNumber("SELECT count(*) FROM Streaming WHERE Processing=1"), 2);
    // A claim is refused even to the one who holds it.
    EXPECT_FALSE(helper->ClaimStreamingRows());
    helper->SetStreamingProcessing(false);
    // The claim was given back, so the pass one second later need not wait for the minute to run
    // out.
    EXPECT_TRUE(PassAt(status, 61));
    // Both videos last 600 s and are still in the table, so the 0 means freed rows, not deleted
    // ones.
    EXPECT_EQ(HelperNumber("SELECT count(*) FROM Streaming WHERE Processing=1"), 0);
    Reconnect();
}

TEST_F(ThreadStreamingStatusTest, TheThreadsOfBothProgramsNeverWorkTheRowsAtOnce) {
    // Photos arrive while the server's and the desktop program's passes run as fast
    // as they can: a photo worked by both would be counted twice.
    CDBHelper::SetClockForTests(nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> passes[2] = {0, 0};
    // Each thread builds its own status object, as two separate programs would; they meet only in
    // the database.
    auto run = [&](bool server, int slot) {
        CThreadStreamingStatus status(server, nullptr);
        while (!done)
            if (status.ProcessStreaming()) ++passes[slot];
    };
    std::thread server(run, true, 0), desktop(run, false, 1);
    std::vector<long long> photos;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Adds at most 400 photos within three seconds. The short sleep spreads them over many passes
    // instead of handing them to one.
    while (std::chrono::steady_clock::now() < end && photos.size() < 400) {
        photos.push_back(Stream(12, 0, 0, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The threads may stop only once the table is empty, otherwise photos still waiting would have
    // a count of 0.
    EXPECT_TRUE(WaitUntil([&] { return HelperNumber("SELECT count(*) FROM Streaming") == 0; }));
    done = true;
    server.join();
    desktop.join();
    // Only the sum is checked, since how often each side wins the claim is up to the scheduler.
    EXPECT_GT(passes[0] + passes[1], 10);
    for (long long photo : photos) ASSERT_EQ(PlayCount(photo), 1) << photo;
    Reconnect();
}

}  // namespace
