#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/Library/Intake/ThreadWatchFolders.h"
#include "core/Library/Intake/ThreadWatchFoldersLiveFolder.h"
#include "core/Library/LibraryTestSupport.h"
#include "platform/runtime/OleDateTime.h"

using tsm::log::Capture;
using namespace tsm::log;
using tsm::test::WaitUntil;

namespace {

using namespace std::chrono_literals;

class LiveFolderTest : public tsm::test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        CThreadWatchFoldersLiveFolder::s_SettleMinMs = 300;
        CThreadWatchFoldersLiveFolder::s_SettleSpreadMs = 200;
        files = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
        root = MakeDir("live");
    }
    void TearDown() override {
        if (live) live->Stop();
        ASSERT_TRUE(WaitUntil([] { return CThreadWatchFoldersLiveFolder::RunningCount() == 0; }));
        ASSERT_TRUE(WaitUntil([&] { return files->GetFolderThreadCount() == 0; }));
        files.reset();
        Reconnect();
        CDB::SetFileAnalysis(nullptr);
        CThreadWatchFoldersLiveFolder::s_SettleMinMs = 1500;
        CThreadWatchFoldersLiveFolder::s_SettleSpreadMs = 2000;
        LibraryTest::TearDown();
    }

    void StartLive(long long id) {
        live = new CThreadWatchFoldersLiveFolder(true, id, files.get(), nullptr, &queues, nullptr);
        ASSERT_EQ(live->Start(), 0);
    }
    bool InLibrary(const std::string& path) const {
        tsm::db::Statement read(Connection(), "SELECT COUNT(*) FROM Files WHERE Path=?1");
        return read.BindText(1, path).StepRow() && read.Int(0) == 1;
    }
    // True when the condition holds within a minute (the settling pause is half a second).
    static bool Soon(const std::function<bool()>& condition) { return WaitUntil(condition, 60000); }
    int Walks(const Capture& capture) const { return capture.Count(INFO, "Before add (m: 1, c: 0)"); }

    std::unique_ptr<CThreadProcessFiles> files;
    CThreadWatchFoldersLiveFolder* live = nullptr;
    std::string root;
};

TEST_F(LiveFolderTest, FilesAddedRemovedAndRenamedAreInOrOutSoonAfterTheChange) {
    tsm::test::StubAnalysis analysis;
    const std::string first = MakeFile("live/first.mp3");
    const long long id = AddLibraryFolder(root);
    StartLive(id);
    ASSERT_TRUE(WaitUntil([&] { return InLibrary(first); })) << "the walk at the start";
    ASSERT_TRUE(WaitUntil([&] { return files->GetFolderThreadCount() == 0; }));

    const std::string added = MakeFile("live/deep/added.mp3");
    EXPECT_TRUE(Soon([&] { return InLibrary(added); })) << "added in a new subdirectory";
    std::filesystem::remove(first);
    EXPECT_TRUE(Soon([&] { return !InLibrary(first); })) << "removed";
    const std::string renamed = media.File("live/deep/renamed.mp3");
    std::filesystem::rename(added, renamed);
    EXPECT_TRUE(Soon([&] { return InLibrary(renamed) && !InLibrary(added); })) << "renamed";
}

TEST_F(LiveFolderTest, ABurstMakesOneWalkAndAChangeDuringAWalkOneMorePass) {
    // Storing "slow.mp3" lasts until the watcher has seen the folder change meanwhile
    // (at most a minute). Shared with the hook, which a walk may still call should the
    // test end early.
    auto storingSlow = std::make_shared<std::atomic<bool>>(false);
    auto seen = std::make_shared<Capture>();
    Capture& capture = *seen;
    CDB::SetFileAnalysis([storingSlow, seen](CDB&, const std::string& path, int kind, bool, CDBItemFile* file) {
        if (path.find("slow") != std::string::npos) {
            *storingSlow = true;
            WaitUntil([&] { return seen->Count(INFO, "is already being processed") >= 1; }, 60000);
        }
        file->Type = kind;
        file->Container = "stub";
        return true;
    });
    const long long id = AddLibraryFolder(root);
    StartLive(id);
    ASSERT_TRUE(WaitUntil([&] { return Walks(capture) == 1 && files->GetFolderThreadCount() == 0; }));

    for (int i = 0; i < 10; ++i) MakeFile("live/burst" + std::to_string(i) + ".mp3");
    ASSERT_TRUE(Soon([&] { return Number("SELECT COUNT(*) FROM Files") == 10; }));
    ASSERT_TRUE(WaitUntil([&] { return files->GetFolderThreadCount() == 0; }));
    EXPECT_EQ(Walks(capture), 2) << "ten files, one walk";

    MakeFile("live/slow.mp3");
    ASSERT_TRUE(Soon([&] { return storingSlow->load(); }));
    EXPECT_EQ(files->GetFolderThreadCount(), 1u);
    const std::string late = MakeFile("live/late.mp3");
    ASSERT_TRUE(Soon([&] { return InLibrary(late) && files->GetFolderThreadCount() == 0; }));
    EXPECT_EQ(Walks(capture), 4) << "one walk with a second pass";
    EXPECT_GE(capture.Count(INFO, "is already being processed"), 1);
}

TEST_F(LiveFolderTest, EachOfSeveralPathsIsWatched) {
    tsm::test::StubAnalysis analysis;
    const std::string other = MakeDir("other");
    const long long id = AddLibraryFolder(root + "|" + other);
    StartLive(id);
    ASSERT_TRUE(WaitUntil([&] { return files->GetFolderThreadCount() == 0; }));
    std::this_thread::sleep_for(100ms);
    const std::string path = MakeFile("other/second-path.mp3");
    EXPECT_TRUE(Soon([&] { return InLibrary(path); }));
}

TEST_F(LiveFolderTest, TheUpdateThreadStartsLiveFoldersAndStopsThemWhenTheyAreNoLongerLive) {
    CThreadWatchFolders::s_FirstLivePassMs = 10;
    CThreadWatchFolders::s_PassIntervalMs = 100;
    tsm::test::StubAnalysis analysis;
    const long long id = AddLibraryFolder(root);
    Run("UPDATE Folders SET UpdateType=4 WHERE ID=" + std::to_string(id));
    // A failed row waits for inspection; it must not hold the live folders back.
    CDBItemToProcess failed;
    failed.ItemID = 999;
    helper->AddItemToProcessed(failed);
    helper->SetFileProcessed(999, "", 0, 6);
    {
        CThreadWatchFolders watch(true, files.get(), nullptr, &queues, nullptr);
        ASSERT_EQ(watch.Start(), 0);
        ASSERT_TRUE(WaitUntil([] { return CThreadWatchFoldersLiveFolder::RunningCount() == 1; }));
        Run("UPDATE Folders SET UpdateType=1, UpdateFrequency=30 WHERE ID=" + std::to_string(id));
        watch.UpdateNow();
        EXPECT_TRUE(WaitUntil([] { return CThreadWatchFoldersLiveFolder::RunningCount() == 0; }));
    }
    Reconnect();
    CThreadWatchFolders::s_FirstLivePassMs = 5000;
    CThreadWatchFolders::s_PassIntervalMs = 60000;
}

TEST_F(LiveFolderTest, TheUpdateThreadsStopReturnsOnlyOnceTheWalksItsLiveFoldersStartedHaveEnded) {
    // The programs free the folder queue right after this stop: a walk still running
    // then hands the subfolder it meets next to freed memory. The walk is held while
    // storing its first file until the test lets it go (at most a minute).
    CThreadWatchFolders::s_FirstLivePassMs = 10;
    auto storing = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    CDB::SetFileAnalysis([storing, release](CDB&, const std::string&, int kind, bool, CDBItemFile* file) {
        *storing = true;
        WaitUntil([&] { return release->load(); }, 60000);
        file->Type = kind;
        file->Container = "stub";
        return true;
    });
    Capture capture;
    // Whatever order the directory lists them in, the walk meets a subfolder after
    // the file it is held on.
    MakeFile("live/first.mp3");
    MakeFile("live/one/second.mp3");
    MakeFile("live/two/third.mp3");
    const long long id = AddLibraryFolder(root);
    Run("UPDATE Folders SET UpdateType=4 WHERE ID=" + std::to_string(id));
    auto folders = std::make_unique<CThreadProcessFolders>(true, nullptr, nullptr);
    ASSERT_EQ(folders->Start(), 0);
    auto watch = std::make_unique<CThreadWatchFolders>(true, files.get(), folders.get(), &queues, nullptr);
    ASSERT_EQ(watch->Start(), 0);
    ASSERT_TRUE(WaitUntil([&] { return storing->load(); }));

    std::atomic<bool> returned{false};
    size_t walksLeft = 0;
    int liveFoldersLeft = 0;
    // The programs' order: the folder queue goes right after the update thread.
    std::thread stop([&] {
        watch.reset();
        walksLeft = files->GetFolderThreadCount();
        liveFoldersLeft = CThreadWatchFoldersLiveFolder::RunningCount();
        folders.reset();
        returned = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return returned.load() || capture.Count(INFO, "waiting for them to end") > 0; }));
    EXPECT_FALSE(returned.load()) << "the stop returned while the walk still ran";
    *release = true;
    stop.join();
    EXPECT_EQ(walksLeft, 0u);
    EXPECT_EQ(liveFoldersLeft, 0);
    Reconnect();
    CThreadWatchFolders::s_FirstLivePassMs = 5000;
}

TEST_F(LiveFolderTest, UpdateAllAskedForBeforeTheFirstPassIsDoneByIt) {
    tsm::test::StubAnalysis analysis;
    const std::string file = MakeFile("live/early.mp3");
    const long long id = AddLibraryFolder(root);
    Run("UPDATE Folders SET UpdateType=1, UpdateFrequency=60 WHERE ID=" + std::to_string(id));
    {
        // The first pass waits its 5 s; the request wakes it, and the next timed pass is a minute away.
        CThreadWatchFolders watch(true, files.get(), nullptr, &queues, nullptr);
        ASSERT_EQ(watch.Start(), 0);
        watch.UpdateAllNow();
        EXPECT_TRUE(WaitUntil([&] { return InLibrary(file); }, 3000));
        ASSERT_TRUE(WaitUntil([&] { return files->GetFolderThreadCount() == 0; }));
    }
    Reconnect();
}

TEST_F(LiveFolderTest, UpdateAllAskedWhileTheQueuesAreBusyIsDoneOnceTheyAreNot) {
    CThreadWatchFolders::s_FirstLivePassMs = 10;
    CThreadWatchFolders::s_PassIntervalMs = 100;
    tsm::test::StubAnalysis analysis;
    const std::string file = MakeFile("live/later.mp3");
    const long long id = AddLibraryFolder(root);
    Run("UPDATE Folders SET UpdateType=1, UpdateFrequency=60 WHERE ID=" + std::to_string(id));
    // Walked just now: the timed passes find it due only in an hour.
    db->SetFolderUpdateLast(id, tsm::OleDateTime::GetCurrentTime().Value());
    // Another file waits in the queue: the passes start nothing meanwhile.
    CDBItemToProcess waiting;
    waiting.ItemID = 999;
    helper->AddItemToProcessed(waiting);
    {
        CThreadWatchFolders watch(true, files.get(), nullptr, &queues, nullptr);
        ASSERT_EQ(watch.Start(), 0);
        watch.UpdateAllNow();
        // The second pass to end after the request began after it, and found the queue busy.
        const int passes = CThreadWatchFolders::s_PassesDone.load();
        ASSERT_TRUE(WaitUntil([&] { return CThreadWatchFolders::s_PassesDone.load() >= passes + 2; }));
        EXPECT_FALSE(InLibrary(file));
        helper->SetFileProcessed(999, "", 0, 6);
        EXPECT_TRUE(Soon([&] { return InLibrary(file); }));
        ASSERT_TRUE(WaitUntil([&] { return files->GetFolderThreadCount() == 0; }));
    }
    Reconnect();
    CThreadWatchFolders::s_FirstLivePassMs = 5000;
    CThreadWatchFolders::s_PassIntervalMs = 60000;
}

}  // namespace
