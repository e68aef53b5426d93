/*
 * Checks how the pool hands out the rows of ItemsToProcess: how fast, how many at once, which
 * kinds beside each other, and between two processes. Most tests put rows into the table with
 * Queue, start the pool and let its workers be held in BlockingSteps, so that the rows can be
 * counted by status while work is in progress. Status 0 is a waiting row, 2, 3 and 4 are a video,
 * a music file and a photo being worked on, and 6 is a failed one; finished rows leave the table.
 * Release(1) lets one held worker go on, Release(-1) all of them.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "BlockingSteps.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Library/Intake/LibrarySettings.h"
#include "core/Library/Intake/ThreadProcessFile.h"
#include "core/Library/LibraryTestSupport.h"

using tsm::log::Capture;
using namespace tsm::log;
using tsm::test::WaitUntil;

namespace {

class ProcessFilesTest : public tsm::test::LibraryTest {
protected:
    // The held workers are let go before the pool is destroyed, so that none is still waiting in
    // `steps` when it ends.
    void TearDown() override {
        steps.Release(-1);
        pool.reset();
        Reconnect();
        LibraryTest::TearDown();
    }

    // A queued row of a file that exists on disk; `status` and `origin` as another program left them.
    long long Queue(int type, int status = 0, int origin = 1) {
        // Static, so ids run on from 101 through all tests of the process and never repeat.
        static long long next = 100;
        const long long id = ++next;
        // The file has to exist: the row has Setting2 on, and with it a file missing on disk
        // leaves the queue unprocessed.
        const std::string path = MakeFile("queued/" + std::to_string(id) + (type == 11 ? ".mkv" : ".mp3"));
        // Written straight to the table, past the pool's own AddItem, so that a test can choose
        // the status and origin and have all rows ready before the first pass.
        tsm::db::Statement insert(
            helper->GetConnection(),
            "INSERT INTO ItemsToProcess (ItemID, ItemType, ItemSubtype, Path, Duration, "
            "ThumbnailID, Status, FileOrigin, IsMaintain, Setting1, Setting2, Setting3, Setting4, "
            "Setting5, Setting6, Setting7, Setting8, Setting9) VALUES(?1, ?2, 0, ?3, 0, 0, ?4, "
            "?5, 0, 1, 1, 0, 0, 0, 1, 1, 0, 2)");
        insert.BindInt64(1, id).BindInt(2, type).BindText(3, path).BindInt(4, status).BindInt(5, origin);
        EXPECT_TRUE(insert.StepDone());
        return id;
    }
    int CountStatus(int status) const {
        return static_cast<int>(
            HelperNumber("SELECT COUNT(*) FROM ItemsToProcess WHERE Status=" + std::to_string(status)));
    }
    // Pacing is timed by the workers' entries: FFmpeg's load, which the first
    // analyses wait for, is done first, or the first entries would bunch behind it.
    static void LoadFFmpegFirst() { ASSERT_TRUE(CFFmpegHelper(true).Initialize()); }
    void StartPool(bool server = true) {
        pool = std::make_unique<CThreadProcessFiles>(server, nullptr, nullptr);
        pool->SetIntakeSteps(&steps);
        ASSERT_EQ(pool->Start(), 0);
    }

    tsm::test::BlockingSteps steps;
    std::unique_ptr<CThreadProcessFiles> pool;
};

TEST_F(ProcessFilesTest, AddsAreWrittenByTheQueueAndAFolderBeingWalkedIsQueuedOnce) {
    StartPool();
    CDBUpdateFolderSettings settings;
    settings.Setting3 = true;
    settings.Setting9 = 0x44;
    Capture capture;
    pool->AddFolder(7, "/media/films", 0, 0, 3);
    pool->AddItem(3001, "/nowhere/a.mp3", 10, 0, 1234, true, settings);
    pool->AddItem(3001, "/nowhere/a.mp3", 10, 0, 1234, true, settings);  // no duplicate check
    // The pool's thread writes the row, and the check for a folder already queued looks in the
    // database. The second AddFolder therefore has to wait until the first is written.
    ASSERT_TRUE(WaitUntil([&] { return HelperNumber("SELECT COUNT(*) FROM ProcessingFolders") == 1; }));
    EXPECT_EQ(Rows("SELECT FolderID, Path, FileOrigin, ActionType FROM ProcessingFolders", helper->GetConnection()),
              "7|/media/films|1|3");

    pool->AddFolder(7, "/media/films", 0, 0, 3);
    EXPECT_EQ(capture.Count(INFO, "Folder is already in database queue: 7"), 1);
    // A file missing on disk leaves the queue (Setting2).
    ASSERT_TRUE(
        WaitUntil([&] { return pool->GetFileThreadCount() == 0 && CountStatus(0) == 0 && CountStatus(1) == 0; }));
}

TEST_F(ProcessFilesTest, SeventeenMusicFilesGiveSixteenWorkersStartedOnePerPass) {
    LoadFFmpegFirst();
    // With passes 20 ms apart and one start in each, the 16th worker enters about 15 * 20 = 300 ms
    // after the first. The check below asks for 15 * 15 = 225 ms, which leaves room for uneven
    // timing.
    CThreadProcessFiles::s_PassPauseMs = 20;
    std::vector<long long> ids;
    for (int i = 0; i < 17; ++i) ids.push_back(Queue(10));
    StartPool();
    ASSERT_TRUE(WaitUntil([&] { return steps.Entered() == 16; }));
    // About ten more passes, in which a 17th worker would start if the limit did not hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(steps.Entered(), 16);
    EXPECT_EQ(CountStatus(3), 16);
    EXPECT_EQ(CountStatus(0), 1);
    const auto entries = steps.Entries();
    EXPECT_GE(entries.back() - entries.front(), std::chrono::milliseconds(15 * 15)) << "one start per pass";

    // One finished worker makes room for exactly the row that was waiting.
    steps.Release(1);
    ASSERT_TRUE(WaitUntil([&] { return steps.Entered() == 17; }));
    steps.Release(-1);
    ASSERT_TRUE(WaitUntil([&] { return HelperNumber("SELECT COUNT(*) FROM ItemsToProcess") == 0; }));
}

TEST_F(ProcessFilesTest, TheSettingsFileCanLetAPassStartSeveralAnalyses) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // Load reads it. Spaces around the equals sign are accepted, the unknown key is ignored, and
    // the last line, whose value is no number, leaves the 300 read before it.
    std::ofstream(data.Path() + "TesmarinMedia.conf")
        << "# the file queue\nFileQueueStartsPerPass = 4\nFileQueuePauseMs=300\nBogus=1\nFileQueuePauseMs=x\n";
    const CLibrarySettings settings = CLibrarySettings::Load();
    EXPECT_EQ(settings.FileQueueStartsPerPass, 4);
    EXPECT_EQ(settings.FileQueuePauseMs, 300);
    std::ofstream(data.Path() + "TesmarinMedia.conf") << "FileQueueStartsPerPass=0\nFileQueuePauseMs=-5\n";
    EXPECT_EQ(CLibrarySettings::Load().FileQueueStartsPerPass, 1) << "out of bounds: the program's own";
    EXPECT_EQ(CLibrarySettings::Load().FileQueuePauseMs, 50);

    // A pause long enough that a loaded machine still looks within the first pass.
    std::ofstream(data.Path() + "TesmarinMedia.conf") << "FileQueueStartsPerPass=4\nFileQueuePauseMs=1000\n";
    // A negative value leaves the pause to the settings file.
    CThreadProcessFiles::s_PassPauseMs = -1;
    LoadFFmpegFirst();
    for (int i = 0; i < 17; ++i) Queue(10);
    StartPool();
    // Four starts come in the first pass and the next pass is 1000 ms away, so the count taken 150
    // ms later is still 4. Sixteen are reached in the fourth pass.
    ASSERT_TRUE(WaitUntil([&] { return steps.Entered() >= 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(steps.Entered(), 4) << "one pass, four starts";
    ASSERT_TRUE(WaitUntil([&] { return steps.Entered() == 16; }, 30000));
    // Longer than one pause, so at least one more pass sees the 17th row and leaves it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(steps.Entered(), 16) << "the limit holds";
}

TEST_F(ProcessFilesTest, AVideoRunsAloneAndNothingStartsWhileAWalkIsCounting) {
    // Origin 2 and status 4: this pool neither takes nor finishes them, so all three are still
    // there at the end.
    for (int i = 0; i < 3; ++i) Queue(12, 4, 2);  // photos the other program is analysing
    Queue(11);
    Queue(10);
    // A folder row with a count under way holds back every start until it is deleted below.
    CDBFolderToProcess counting;
    counting.FolderID = 9;
    counting.CurrentCount = 5;
    helper->AddItemToProcessed(counting);
    StartPool();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(CountStatus(0), 2) << "a walk is counting";

    helper->DeleteProcessedFolder(9);
    ASSERT_TRUE(WaitUntil([&] { return steps.Entered() == 1; }));
    EXPECT_EQ(CountStatus(2), 1) << "the video starts beside the photos";
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Only one of this pool's workers is busy, so it is the video and not the limit that keeps the
    // music waiting.
    EXPECT_EQ(CountStatus(0), 1) << "nothing else while the video runs";
    steps.Release(-1);
    ASSERT_TRUE(WaitUntil([&] { return CountStatus(0) + CountStatus(2) + CountStatus(3) == 0; }));
    EXPECT_EQ(CountStatus(4), 3);
}

TEST_F(ProcessFilesTest, VideoSlotsLetVideosRunBesideEachOtherAndLetOtherKindsPassAFullSlot) {
    // Without this setting a video runs alone, as in the test before.
    std::ofstream(data.Path() + "TesmarinMedia.conf") << "FileQueueVideosAtOnce=2\nFileQueuePauseMs=0\n";
    CThreadProcessFiles::s_PassPauseMs = -1;
    for (int i = 0; i < 3; ++i) Queue(11);
    Queue(10);
    StartPool();
    // Two videos and the music. The music was queued last, so the third video, for which there is
    // no slot, does not block the rows behind it.
    ASSERT_TRUE(WaitUntil([&] { return steps.Entered() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(steps.Entered(), 3);
    EXPECT_EQ(CountStatus(2), 2) << "two videos at once";
    EXPECT_EQ(CountStatus(3), 1) << "the music goes ahead of the third video";
    EXPECT_EQ(CountStatus(0), 1);
    steps.Release(-1);
    ASSERT_TRUE(WaitUntil([&] { return HelperNumber("SELECT COUNT(*) FROM ItemsToProcess") == 0; }));
    EXPECT_EQ(steps.Entered(), 4);
}

TEST_F(ProcessFilesTest, ARowOfAnUnknownKindFailsInsteadOfStayingClaimed) {
    Capture capture;
    // 14 is none of the kinds the pool can work on (10, 11 and 12 are music, video and photo).
    // Left claimed, the row would look like work in progress for good.
    const long long id = Queue(14);
    StartPool();
    ASSERT_TRUE(WaitUntil([&] { return CountStatus(6) == 1; }));
    EXPECT_EQ(capture.Count(SEVERE, "Unknown item type 14: " + std::to_string(id)), 1);
}

TEST_F(ProcessFilesTest, AWorkerAskedToQuitBeforeItRunsPutsItsRowBack) {
    const long long id = Queue(10);
    // Claims the row as the pool does before it starts a worker; status 3 is also what the worker
    // is given.
    helper->SetFileProcessed(id, "", 0, 3);
    // Never started, so it takes no rows itself and the one put back stays at status 0 to be
    // counted.
    CThreadProcessFiles idle(true, nullptr, nullptr);
    auto* worker = new CThreadProcessFile(true, id, 3, &idle, false, CDBUpdateFolderSettings(), nullptr, nullptr);
    // Set before Start, so the worker finds the request before it does any work.
    worker->SetQuit();
    ASSERT_EQ(worker->Start(), 0);
    ASSERT_TRUE(WaitUntil([&] { return idle.GetFileThreadCount() == 0; }));
    EXPECT_EQ(CountStatus(0), 1);
    // (idle's destructor, at the end, releases this thread's connections: nothing reads after it)
}

// The desktop program's pool in a process of its own, writing the ids it worked on.
class RecordingSteps : public CIntakeSteps {
public:
    explicit RecordingSteps(std::string log) : m_Log(std::move(log)) {}
    bool GetThumbnailExternal(const std::string& path, int, CThumbnailBytes&) override {
        // One line for each file, written with a single write to a descriptor opened for
        // appending, so that lines of different threads and processes do not mix. The test splits
        // them at white space, so the path must contain none.
        const std::string line = std::to_string(::getpid()) + " " + path + "\n";
        const int fd = ::open(m_Log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
        // Makes each row take some time, so that one program does not empty the table before the
        // other has started.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return false;
    }

private:
    std::string m_Log;
};

TEST_F(ProcessFilesTest, TwoProgramsShareOneTableAndProcessEachRowOnce) {
    constexpr int kRows = 40;
    for (int i = 0; i < kRows; ++i) Queue(10);
    const std::string log = media.File("worked.txt");
    RecordingSteps recording(log);
    // Forked before this process has a pool: only the forking thread lives on in the child, so a
    // pool's threads would be missing there. Each side then builds its own, the child as the
    // desktop program and the parent as the server.
    const pid_t child = ::fork();
    if (child == 0) {
        CThreadProcessFiles desktop(false, nullptr, nullptr);
        desktop.SetIntakeSteps(&recording);
        desktop.Start();
        WaitUntil([&] { return CDBHelper::GetDB(false)->GetItemsToProcessTotal() == 0; }, 60000);
        // Stopped by hand, because _exit runs no destructors. It also keeps the child from going
        // on with the rest of the test and reporting a result of its own.
        desktop.Stop();
        ::_exit(0);
    }
    pool = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
    pool->SetIntakeSteps(&recording);
    ASSERT_EQ(pool->Start(), 0);
    int status = 0;
    // Once the child has ended, all its lines are in the log.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WaitUntil([&] { return HelperNumber("SELECT COUNT(*) FROM ItemsToProcess") == 0; }));
    pool.reset();
    Reconnect();

    std::ifstream lines(log);
    std::set<std::string> pids, paths;
    int count = 0;
    // With 40 rows, 40 lines and 40 different paths together mean that no row was skipped and none
    // was done twice.
    for (std::string pid, path; lines >> pid >> path; ++count) {
        pids.insert(pid);
        paths.insert(path);
    }
    EXPECT_EQ(count, kRows);
    EXPECT_EQ(paths.size(), static_cast<size_t>(kRows)) << "no row worked on twice";
    EXPECT_EQ(pids.size(), 2u) << "both programs took rows";
}

}  // namespace
