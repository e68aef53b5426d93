/*
 * Checks that CThreadProcessFolders writes the folders given to AddFolder into FoldersToProcess
 * and signals the change. The signals go through a CThreadWatchMutex, whose callback collects
 * their numbers in `raised`: 4 for inserted folders (type 1), 6 for changed ones (type 2).
 */
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Library/LibraryTestSupport.h"

using tsm::test::WaitUntil;

namespace {

class ProcessFoldersTest : public tsm::test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        watcher = std::make_unique<CThreadWatchMutex>(
            true,
            [this](uint32_t index) {
                // The callback runs on the watcher's thread while the test reads the list through
                // Raised.
                std::lock_guard<std::mutex> guard(m_Lock);
                raised.push_back(static_cast<int>(index));
                return 0;
            },
            nullptr, nullptr, nullptr);
        ASSERT_EQ(watcher->Start(), 0);
    }
    void TearDown() override {
        CThreadWatchMutex::TriggerMutex(0);
        // Destroyed here and not left to the destructor: the lock and the list are declared after
        // the watcher, so they would go before it while its callback could still use them.
        watcher.reset();
        LibraryTest::TearDown();
    }
    std::vector<int> Raised() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return raised;
    }
    std::string Written() const {
        return Rows(
            "SELECT FolderID || ':' || Title || ':' || ParentID || ':' || Type FROM FoldersToProcess ORDER BY ID",
            helper->GetConnection());
    }

    std::unique_ptr<CThreadWatchMutex> watcher;
    std::mutex m_Lock;
    std::vector<int> raised;
};

TEST_F(ProcessFoldersTest, ABurstOfInsertedFoldersGivesARowAndAContainerEachAndOneSignal) {
    {
        CThreadProcessFolders folders(true, nullptr, watcher.get());
        // Added before the thread runs, so that they make one pass.
        for (int i = 1; i <= 10; ++i) folders.AddFolder(100 + i, "F" + std::to_string(i), 50 + i, 1);
        ASSERT_EQ(folders.Start(), 0);
        ASSERT_TRUE(WaitUntil([&] { return HelperNumber("SELECT COUNT(*) FROM FoldersToProcess") == 10; }));
    }
    Reconnect();
    std::vector<long long> containers;
    helper->GetUpdateIDs(containers);
    EXPECT_EQ(containers.size(), 10u);
    ASSERT_TRUE(WaitUntil([&] { return !Raised().empty(); }));
    // Time for a second signal to show up, if there were one for each folder.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Raised(), std::vector<int>{4});
}

TEST_F(ProcessFoldersTest, InsertedAndChangedFoldersRaiseBothSignalsAndOtherTypesAreDropped) {
    CThreadProcessFolders folders(true, nullptr, watcher.get());
    folders.AddFolder(7, "Changed", 2, 2);
    folders.AddFolder(8, "Odd", 2, 3);
    folders.AddFolder(9, "New", 2, 1);
    ASSERT_EQ(folders.Start(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Raised().size() == 2; }));
    // Signal 4 comes before 6 although the changed folder was added first; the rows keep the order
    // of adding.
    EXPECT_EQ(Raised(), (std::vector<int>{4, 6}));
    EXPECT_EQ(Written(), "7:Changed:2:2,9:New:2:1");
}

TEST_F(ProcessFoldersTest, WhatIsAddedAfterTheQuitRequestIsStillWritten) {
    auto folders = std::make_unique<CThreadProcessFolders>(false, nullptr, watcher.get());
    ASSERT_EQ(folders->Start(), 0);
    folders->SetQuit();
    folders->AddFolder(11, "Late", 3, 1);
    // The destructor returns only after the thread has written what was still waiting, so the row
    // can be read right away.
    folders.reset();
    Reconnect();
    EXPECT_EQ(Written(), "11:Late:3:1");
}

}  // namespace
