/*
 * Exercises the play queues kept for each remote device: adding, moving and removing entries, a
 * merged view of several devices, stepping to neighbours with wrap-around, and shuffling. The
 * fixture creates five music files, and its helpers turn a queue or a step into short
 * "title@position" strings that tests compare. Positions may have gaps, and a file appears at most
 * once in a device's queue.
 */
#include <sqlite3.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "core/Database/Main/DBBrowseTestSupport.h"
#include "core/Records/DBRemotePlayerFile.h"

using namespace tsm::test;

namespace {

// The values 3 and 7 are also written out in the SQL and expected strings below, so change them
// together.
constexpr long long kTV = 3;
constexpr long long kRadio = 7;
using Entries = std::list<std::unique_ptr<CDBRemotePlayerFile>>;

class DBPlayListsTest : public BrowseDBTest {
protected:
    void SetUp() override {
        // The base class must open the database before files can be added. Afterwards files[0] is
        // "One" and files[4] is "Five".
        BrowseDBTest::SetUp();
        for (const char* title : {"One", "Two", "Three", "Four", "Five"})
            files.push_back(AddMedia(MediaFile(kMusic, title)));
    }
    // "title@position" of a renderer's queue, in order.
    std::vector<std::string> Queue(long long deviceID) {
        Entries entries;
        db->GetRemotePlayerFiles(deviceID, entries);
        std::vector<std::string> queue;
        for (const auto& entry : entries)
            queue.push_back((entry->File ? entry->File->Title : "?") + "@" + std::to_string(entry->FileOrder));
        return queue;
    }
    // The title the walk reaches from `current`, and the position it reports.
    std::string Step(long long deviceID, long long current, bool forward) {
        std::unique_ptr<CDBItemFile> file;
        // Both outputs start at -1, so a call that leaves one unset shows up in the result. When
        // no file is found, the reported ID has to be 0.
        long long fileID = -1;
        int order = -1;
        db->GetAdjacentRemotePlayerFile(deviceID, file, current, forward, fileID, order);
        EXPECT_EQ(file ? file->ID : 0, fileID);
        return (file ? file->Title : std::string("none")) + "@" + std::to_string(order);
    }
    std::vector<long long> files;
};

TEST_F(DBPlayListsTest, AddingOrderingAndRemovingEntries) {
    EXPECT_EQ(db->GetNextRemotePlayerFileOrder(kTV), 1);
    db->AddRemotePlayerFile(files[0], kTV, 1);
    db->AddRemotePlayerFile(files[1], kTV, 2);
    db->AddRemotePlayerFile(files[2], kTV, 5);
    db->AddRemotePlayerFile(files[0], kTV, 9);
    EXPECT_EQ(Queue(kTV), (std::vector<std::string>{"One@1", "Two@2", "Three@5"})) << "a queued file keeps its place";
    // The next position is the highest one plus 1, here 5 + 1, not the number of entries plus 1.
    EXPECT_EQ(db->GetNextRemotePlayerFileOrder(kTV), 6);
    EXPECT_EQ(db->GetRemotePlayerFileOrder(kTV, files[2]), 5);
    EXPECT_EQ(db->GetRemotePlayerFileOrder(kTV, files[4]), 0);
    db->SetRemotePlayerFileOrder(files[0], kTV, 3);
    db->SetRemotePlayerFileOrder(files[1], kTV, 1);
    EXPECT_EQ(Queue(kTV), (std::vector<std::string>{"Two@1", "One@3", "Three@5"}));

    db->AddRemotePlayerFile(files[0], kRadio, 2);
    db->AddRemotePlayerFile(files[3], kRadio, 4);
    Entries both;
    // Device IDs of 0 or below are ignored, leaving three TV entries and two radio ones. They are
    // merged by position: 1, 2, 3, 4, 5.
    EXPECT_EQ(db->GetRemotePlayerFilesOfDevices({kTV, kRadio, 0, -4}, both), 5);
    std::vector<std::string> interleaved;
    for (const auto& entry : both) interleaved.push_back(entry->File->Title + "/" + std::to_string(entry->DeviceID));
    EXPECT_EQ(interleaved, (std::vector<std::string>{"Two/3", "One/7", "One/3", "Four/7", "Three/3"}));
    Entries none;
    EXPECT_EQ(db->GetRemotePlayerFilesOfDevices({0, -1}, none), 0);

    // An entry whose file is gone: kept by the single queue, dropped from the view.
    Run("DELETE FROM Files WHERE ID=" + std::to_string(files[3]));
    // Deleting a file also deletes its queue entries, so an entry without a file has to be written
    // by hand: file 999, device 7, status 2, position 9.
    Run("INSERT INTO RemotePlayerFiles VALUES(999, 7, 2, 9)");
    EXPECT_EQ(Queue(kRadio), (std::vector<std::string>{"One@2", "?@9"}));
    both.clear();
    EXPECT_EQ(db->GetRemotePlayerFilesOfDevices({kRadio}, both), 1);
    db->ResetRemotePlayerFiles();
    EXPECT_EQ(Queue(kRadio), std::vector<std::string>{"One@2"});
    EXPECT_EQ(Number("SELECT COUNT(*) FROM RemotePlayerFiles WHERE FileStatus=2"), 0);

    // Device 0 means every device, so "One" leaves both queues.
    db->DeleteRemotePlayerFiles(files[0], 0);
    EXPECT_EQ(Queue(kTV), (std::vector<std::string>{"Two@1", "Three@5"}));
    EXPECT_TRUE(Queue(kRadio).empty());
    db->DeleteRemotePlayerFiles(files[2], kTV);
    db->AddRemotePlayerFile(files[4], kRadio, 1);
    // File 0 means every file of the device; the other device's queue is untouched.
    db->DeleteRemotePlayerFiles(0, kTV);
    EXPECT_TRUE(Queue(kTV).empty());
    EXPECT_EQ(Queue(kRadio), std::vector<std::string>{"Five@1"});
}

TEST_F(DBPlayListsTest, NextAndPreviousWrapAtTheEnds) {
    db->AddRemotePlayerFile(files[0], kTV, 1);
    db->AddRemotePlayerFile(files[1], kTV, 2);
    db->AddRemotePlayerFile(files[2], kTV, 5);
    // The position returned is that of the file we step from: leaving "One" at 1 reaches "Two" but
    // reports 1.
    EXPECT_EQ(Step(kTV, files[0], true), "Two@1");
    EXPECT_EQ(Step(kTV, files[1], true), "Three@2");
    EXPECT_EQ(Step(kTV, files[2], true), "One@5") << "past the end: the first, with the current position";
    EXPECT_EQ(Step(kTV, files[2], false), "Two@5");
    EXPECT_EQ(Step(kTV, files[0], false), "Three@1");
    EXPECT_EQ(Step(kTV, 0, true), "One@0");
    EXPECT_EQ(Step(kTV, files[4], false), "One@0") << "a file that is not queued starts at the first";
    EXPECT_EQ(Step(kRadio, 0, true), "none@0");
    db->AddRemotePlayerFile(files[3], kRadio, 4);
    // With a single entry, both directions lead back to that entry.
    EXPECT_EQ(Step(kRadio, files[3], true), "Four@4");
    EXPECT_EQ(Step(kRadio, files[3], false), "Four@4");
}

// Returning 0 lets the commit go ahead; any other value would turn it into a rollback.
int CountCommit(void* commits) {
    ++*static_cast<int*>(commits);
    return 0;
}

TEST_F(DBPlayListsTest, ShuffleRenumbersTheQueueInOneTransaction) {
    // Positions start out as 2, 5, 8, 11 and 14, so ending with 1 to 5 shows that the queue was
    // renumbered.
    for (size_t i = 0; i < files.size(); ++i) db->AddRemotePlayerFile(files[i], kTV, static_cast<int>(i * 3 + 2));
    db->AddRemotePlayerFile(files[0], kRadio, 1);
    db->SetRemotePlayerFileStatus(files[2], kTV, 2);
    int commits = 0;
    // Hooked only after the setup writes, so that just the shuffle's commits are counted. It is
    // removed afterwards because the counter is a local variable.
    sqlite3_commit_hook(Connection(), &CountCommit, &commits);
    db->ShuffleRemotePlayerFiles(kTV);
    sqlite3_commit_hook(Connection(), nullptr, nullptr);
    EXPECT_EQ(commits, 1);

    // The shuffled order of titles is random, so only the positions are compared.
    EXPECT_EQ(Text("SELECT group_concat(FileOrder) FROM (SELECT FileOrder FROM RemotePlayerFiles WHERE DeviceID=3 "
                   "ORDER BY FileOrder)"),
              "1,2,3,4,5");
    // The status has to stay with its file when positions change, and the other four entries keep
    // status 0.
    EXPECT_EQ(
        Number("SELECT FileStatus FROM RemotePlayerFiles WHERE DeviceID=3 AND FileID=" + std::to_string(files[2])), 2);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM RemotePlayerFiles WHERE DeviceID=3 AND FileStatus=0"), 4);
    EXPECT_EQ(Queue(kRadio), std::vector<std::string>{"One@1"});
}

}  // namespace
