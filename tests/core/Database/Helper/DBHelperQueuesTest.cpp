// The file, folder, criteria and folder-change queues.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "core/Database/Helper/DBHelperTestSupport.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Log.h"
#include "support/LibraryFolder.h"

// These tests drive the queue methods of CDBHelper on a real database file, then read the tables
// through a separate raw connection so that the stored rows are checked apart from the helper's
// own getters. One test also needs a second process: the test binary starts itself again, and both
// processes work on the same folder. Small files in that folder carry the handshake, "ready"
// before "go", and bring the child's claims back once it has ended. The rest run in one process,
// some with rows inserted by hand to stand for the other program or an earlier run.
extern char** environ;

using tsm::log::Capture;
using tsm::test::RawDB;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Does two jobs: its presence tells a process that it is the child, and its value is the folder to
// work in.
constexpr const char* kChildVariable = "TSM_CLAIM_CHILD_FOLDER";

// The path follows from the id, so a test can predict it: id 7 gives "/media/7".
CDBItemToProcess Item(long long id, int type = 11) {
    CDBItemToProcess item;
    item.ItemID = id;
    item.ItemType = type;
    item.Path = "/media/" + std::to_string(id);
    return item;
}

// Claims until nothing waits, moving each claimed item on to "under analysis" as
// the file-queue thread does; the ids in claiming order.
std::vector<long long> ClaimAll(CDBHelper& db, int side) {
    std::vector<long long> claimed;
    // The bound lies well above the 1000 items of the largest queue here, so a claim that kept
    // handing out the same item would end in a failed count and not in an endless loop.
    for (int guard = 0; guard < 5000; ++guard) {
        // A fresh pointer each round, so null after the call can only mean that nothing was
        // claimed.
        std::unique_ptr<CDBItemToProcess> item;
        db.GetNextFileToProcess(item, side);
        if (!item) break;
        claimed.push_back(item->ItemID);
        // The empty path and zero thumbnail make this a change of status alone; the stored path
        // stays.
        db.SetFileProcessed(item->ItemID, "", 0, 2);
    }
    return claimed;
}

// Polls for existence only, not content, which is enough for files used as signals. The file is
// looked for before the time is checked, so one that is already there gives true at once. The
// steady clock keeps the limit right if the system time is changed.
bool WaitForFile(const std::string& path, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (::access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class HelperQueuesTest : public tsm::test::HelperTest {};

// The desktop program of the two-program claim test: started by it as a second
// process, skipped in every other run.
TEST(HelperClaimChild, ClaimsAsTheDesktopProgram) {
    const char* folder = std::getenv(kChildVariable);
    if (!folder) GTEST_SKIP() << "runs only as the second program of the claim test";
    const std::string dir = folder;
    tsm::test::UseLibraryFolder(dir);
    CDBHelper desktop(false);
    ASSERT_TRUE(desktop.OpenDatabase(dir));
    // Written only after the database is open, so the parent does not start claiming while this
    // process is still opening. The temporary stream closes the file at the end of the statement.
    std::ofstream(dir + "ready").put('1');
    ASSERT_TRUE(WaitForFile(dir + "go", std::chrono::seconds(30)));
    std::ofstream out(dir + "desktop-claims");
    // ClaimAll runs to its end before the first id is written, so file output does not slow the
    // claiming. The parent reads this file only after the process has exited, when the stream has
    // been flushed and closed.
    for (long long id : ClaimAll(desktop, 2)) out << id << '\n';
}

TEST_F(HelperQueuesTest, TwoProgramsClaimingTogetherTakeEachItemOnceWithTheirSideCodes) {
    constexpr int kItems = 1000;
    CDBHelper* server = Server();
    // All items are queued before the child exists, so neither side can find the queue empty too
    // early.
    for (int i = 1; i <= kItems; ++i) server->AddItemToProcessed(Item(i));

    // The path ends in a slash, as the file names are appended to it directly. The variable has to
    // be set before the spawn, which hands environ to the child, and is removed right after, so
    // that the child test still skips when this process runs it.
    const std::string dir = data.Path();
    ::setenv(kChildVariable, dir.c_str(), 1);
    // Limits the child to its one test; without the filter it would run this test too and start
    // further children.
    std::string filter = "--gtest_filter=HelperClaimChild.*";
    // argv needs writable char pointers, hence named strings and data(); both strings outlive the
    // spawn.
    std::string program = "/proc/self/exe";
    char* argv[] = {program.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's standard output to a file, so its test report does not mix with the
    // parent's and can be read after a failure.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir + "child.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environ);
    // Cleaning up comes before the assertion, because a failed ASSERT leaves the test at once.
    // posix_spawn returns its error number directly, with 0 for success.
    posix_spawn_file_actions_destroy(&actions);
    ::unsetenv(kChildVariable);
    ASSERT_EQ(spawned, 0);

    std::vector<long long> mine;
    // If the child never reports ready, nothing is claimed here and the checks further down fail.
    if (WaitForFile(dir + "ready", std::chrono::seconds(30))) {
        std::ofstream(dir + "go").put('1');
        mine = ClaimAll(*server, 1);
    }
    // The value -1 does not count as a normal exit, so the check after the loop also fails if
    // waitpid itself fails and leaves the status unset.
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With WNOHANG the result is 0 while the child runs and its pid once it has been reaped. Past
    // the limit the child is killed and then waited for without WNOHANG, so that no zombie process
    // stays behind.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the second program did not finish";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The exit status only has a meaning after a normal exit, so WIFEXITED is tested first. A
    // failed assertion in the child gives a status other than 0.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see " << dir << "child.log";

    std::vector<long long> theirs;
    std::ifstream in(dir + "desktop-claims");
    for (long long id; in >> id;) theirs.push_back(id);
    RecordProperty("server_claims", static_cast<int>(mine.size()));
    RecordProperty("desktop_claims", static_cast<int>(theirs.size()));
    // Both sides must have claimed something, otherwise the two never competed and the run shows
    // nothing.
    EXPECT_GT(mine.size(), 0u);
    EXPECT_GT(theirs.size(), 0u);
    std::set<long long> all(mine.begin(), mine.end());
    all.insert(theirs.begin(), theirs.end());
    // Both checks are needed. If item 5 were claimed twice and item 6 not at all, the sizes would
    // still add up to 1000, but the set would hold only 999 ids.
    EXPECT_EQ(mine.size() + theirs.size(), static_cast<size_t>(kItems));
    EXPECT_EQ(all.size(), static_cast<size_t>(kItems));

    RawDB raw(File());
    EXPECT_EQ(raw.Int("SELECT COUNT(*) FROM ItemsToProcess WHERE Status=2"), kItems);
    // The origin is written by the claim, so the rows with side code 1 must match the server's
    // claims in number; the child's claims are then checked one by one for code 2.
    EXPECT_EQ(raw.Int("SELECT COUNT(*) FROM ItemsToProcess WHERE FileOrigin=1"), static_cast<long long>(mine.size()));
    for (long long id : theirs)
        ASSERT_EQ(raw.Int("SELECT FileOrigin FROM ItemsToProcess WHERE ItemID=" + std::to_string(id)), 2) << id;
}

TEST_F(HelperQueuesTest, AClaimTakesTheEarliestWaitingItemWithAllItsRows) {
    CDBHelper* server = Server();
    Capture capture;
    std::unique_ptr<CDBItemToProcess> none;
    server->GetNextFileToProcess(none, 1);
    EXPECT_FALSE(none);
    // Asking an empty queue is normal for a polling thread and must not fill the log.
    EXPECT_EQ(capture.Records().size(), 0u);

    // Item 7 is added before item 5, so the claim has to follow the order of adding and not the
    // lower id.
    CDBItemToProcess first = Item(7, 10);
    first.IsMaintain = true;
    first.Settings.Setting3 = true;
    first.Settings.Setting9 = 38;
    server->AddItemToProcessed(first);
    server->AddItemToProcessed(Item(5));
    RawDB raw(File());
    raw.Exec("INSERT INTO ItemsToProcess (ItemID, Status, FileOrigin) VALUES (7, 6, 2)");  // an old failed row

    std::unique_ptr<CDBItemToProcess> item;
    server->GetNextFileToProcess(item, 2);  // claimed for the side the caller names
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ItemID, 7);
    EXPECT_EQ(item->ItemType, 10);
    EXPECT_TRUE(item->IsMaintain);
    EXPECT_TRUE(item->Settings.Setting3);
    EXPECT_EQ(item->Settings.Setting9, 38);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Next file to process: 7, 10, origin: 2"), 1);
    // Both rows of item 7 change, the new one from 0 and the old failed one from 6, because the
    // claim goes by ItemID.
    EXPECT_EQ(raw.Rows("SELECT Status, FileOrigin FROM ItemsToProcess WHERE ItemID=7"), (Rows{{"1", "2"}, {"1", "2"}}));

    // Status alone, or path and thumbnail with it; every row of the item.
    server->SetFileProcessed(7, "", 0, 3);
    EXPECT_EQ(raw.Rows("SELECT Status, Path FROM ItemsToProcess WHERE ItemID=7"),
              (Rows{{"3", "/media/7"}, {"3", "NULL"}}));
    // A thumbnail other than 0 makes the call write the path as well, even an empty one:
    // "/media/7" becomes "".
    server->SetFileProcessed(7, "", 99, 5);
    EXPECT_EQ(raw.Rows("SELECT Status, Path, ThumbnailID FROM ItemsToProcess WHERE ItemID=7"),
              (Rows{{"5", "", "99"}, {"5", "", "99"}}));

    std::string path;
    int type = 0, subtype = 0;
    long long duration = 0;
    EXPECT_TRUE(server->GetItemToProcessInfo(5, path, type, subtype, duration));
    EXPECT_EQ(path, "/media/5");
    EXPECT_FALSE(server->GetItemToProcessInfo(404, path, type, subtype, duration));
    // Removes both rows of item 7, which leaves item 5 as the one row counted.
    server->DeleteProcessedFile(7);
    EXPECT_EQ(server->GetItemsToProcessTotal(), 1);
}

TEST_F(HelperQueuesTest, AStopResetsOnlyItsOwnClaimedAndAnalysedRows) {
    CDBHelper* server = Server();
    RawDB raw(File());
    // (ItemID, Status, FileOrigin) -> Status after the server's reset
    raw.Exec(
        "INSERT INTO ItemsToProcess (ItemID, Status, FileOrigin) VALUES (1, 1, 1), (2, 1, 2), (3, 5, 1), "
        "(4, 5, 2), (5, 2, 1), (6, 6, 1), (7, 0, 2)");
    // Only statuses 1 and 5 with origin 1 go back to 0, here items 1 and 3. Items 2 and 4 have the
    // same statuses but belong to the other program, and item 5 with status 2 is left alone.
    server->ResetProcessingItems();
    EXPECT_EQ(raw.Rows("SELECT Status FROM ItemsToProcess ORDER BY ItemID"),
              (Rows{{"0"}, {"1"}, {"0"}, {"5"}, {"2"}, {"6"}, {"0"}}));

    // Counts and lists the threads and the status view read.
    int video = -1, music = -1, photo = -1;
    server->GetProcessingCounts(video, music, photo);
    EXPECT_EQ((std::vector<int>{video, music, photo}), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(server->GetItemsToProcessCount(), 6);
    std::vector<std::unique_ptr<CDBItemToProcess>> waiting;
    // Items 1, 3 and 7 now have status 0. A limit of -1 returns all three, a limit of 2 cuts the
    // list short.
    EXPECT_EQ(server->GetItemsToProcess(waiting, 0, -1), 3);
    waiting.clear();
    EXPECT_EQ(server->GetItemsToProcess(waiting, 0, 2), 2);
    // Takes away item 6, the one row with status 6, so seven rows become six.
    server->DeleteFailedItems();
    EXPECT_EQ(server->GetItemsToProcessTotal(), 6);
}

TEST_F(HelperQueuesTest, FolderWalksKeepTheirCounters) {
    CDBHelper* server = Server();
    // Starting at -1 shows that the call really writes zeros: untouched values would add up to -2.
    int total = -1, done = -1;
    server->GetProcessingProgress(total, done);
    EXPECT_EQ(total + done, 0);

    CDBFolderToProcess folder;
    folder.FolderID = 4;
    folder.Path = "/media/films";
    folder.FileCount = 10;
    folder.FileOrigin = 2;  // the connection's own side is stored instead
    folder.ParentID = 1;
    folder.ActionType = 1;
    server->AddItemToProcessed(folder);
    server->SetFolderFileCount(12, 3);  // not walked: logged, nothing changes
    // Replaces the count of 10 given when the folder was added; the total below is 20, not 30.
    server->SetFolderFileCount(4, 20);
    server->SetFolderCurrentCount(4, 5);
    server->GetProcessingProgress(total, done);
    EXPECT_EQ(total, 20);
    EXPECT_EQ(done, 5);
    EXPECT_TRUE(server->IsFolderProcessing(4));

    std::vector<std::unique_ptr<CDBItemToProcess>> items;
    std::vector<std::unique_ptr<CDBFolderToProcess>> folders;
    server->GetItemsInProcess(items, folders);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0]->FileOrigin, 1);
    EXPECT_EQ(folders[0]->Path, "/media/films");
    EXPECT_EQ(folders[0]->ParentID, 1);
    server->DeleteProcessedFolder(4);
    EXPECT_EQ(server->GetProcessingFoldersCount(), 0);
}

TEST_F(HelperQueuesTest, CriteriaItemsWaitUntilEvaluatedAndEndWithAllTheirRows) {
    CDBHelper* server = Server();
    int type = -1;
    EXPECT_EQ(server->GetNextCriteriaToProcess(type), 0);
    CDBCriteriaItemToProcess item;
    item.ItemID = 9;
    item.ItemType = 11;
    item.Status = 4;  // the queue always starts an item waiting
    server->AddItemToProcessed(item);
    EXPECT_EQ(server->GetNextCriteriaToProcess(type), 9);
    EXPECT_EQ(type, 11);
    server->SetCriteriaProcessed(9, 3);  // a program that stops here leaves the row behind
    EXPECT_EQ(server->GetNextCriteriaToProcess(type), 0);
    EXPECT_EQ(server->GetCriteriaToProcessCount(), 0);

    server->AddItemToProcessed(item);  // queued anew
    // There are two rows for item 9 now, the old one with status 3 and the new waiting one, and
    // only the waiting one counts.
    EXPECT_EQ(server->GetCriteriaToProcessCount(), 1);
    // Sets the status of both rows, so the list for status 2 has two entries although there is one
    // item.
    server->SetCriteriaProcessed(9, 2);
    std::vector<std::unique_ptr<CDBCriteriaItemToProcess>> evaluating;
    EXPECT_EQ(server->GetCriteriaItemsToProcess(evaluating, 2, -1), 2);
    server->DeleteProcessedCriteria(9);
    EXPECT_EQ(RawDB(File()).Int("SELECT COUNT(*) FROM CriteriaItemsToProcess"), 0);
}

TEST_F(HelperQueuesTest, FolderChangesAreQueuedOncePerTitleParentAndTypeAndReadInOrder) {
    CDBHelper* server = Server();
    Capture capture;
    // A new entry returns a number that is higher for later entries, while a duplicate returns the
    // FolderID of the entry already waiting. That is why the second call gives 30 and not its own
    // 31.
    const long long first = server->AddFolderToProcess(30, "Films", 2, 1);
    EXPECT_GT(first, 0);
    EXPECT_EQ(server->AddFolderToProcess(31, "Films", 2, 1), 30);  // same title under the same parent
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Folder already found: Films, 2, 1 [30]"), 1);
    // The same folder, title and parent with another type is a change of its own and gets a second
    // entry.
    EXPECT_GT(server->AddFolderToProcess(30, "Films", 2, 2), first);
    EXPECT_GT(server->AddFolderToProcess(40, "", 0, 4), 0);
    server->AddFolderToProcess(41, "", 0, 4);  // one refresh waits at most
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Folder already found: , 0, 4 [40]"), 1);

    std::vector<std::unique_ptr<CDBFolderToProcess>> changes;
    server->GetFoldersToProcess(changes, -1);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ((std::vector<long long>{changes[0]->FolderID, changes[1]->FolderID, changes[2]->FolderID}),
              (std::vector<long long>{30, 30, 40}));
    // The title passed to AddFolderToProcess comes back in the Path member.
    EXPECT_EQ(changes[1]->Path, "Films");
    EXPECT_EQ(changes[1]->ActionType, 2);
    EXPECT_EQ(changes[1]->ParentID, 2);

    server->DeleteFolderToProcess(30);  // both of its changes
    changes.clear();
    server->GetFoldersToProcess(changes, -1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->FolderID, 40);
}

// Each failed write names its values (the compiler checks every format against its
// arguments), and a failed insert hands back no id.
TEST_F(HelperQueuesTest, FailedWritesLogTheirOwnLinesAndInsertsReturnZero) {
    CDBHelper* server = Server();
    // Puts a row into four of the tables before writes are refused. The triggers fire per row, so
    // an UPDATE or DELETE that matched nothing would succeed and log no error.
    server->AddItemToProcessed(Item(7));
    CDBFolderToProcess folder;
    folder.FolderID = 8;
    server->AddItemToProcessed(folder);
    CDBCriteriaItemToProcess criteria;
    criteria.ItemID = 5;
    server->AddItemToProcessed(criteria);
    ASSERT_GT(server->AddFolderToProcess(1, "a", 0, 1), 0);
    RawDB raw(File());
    // Three triggers on each of five tables make every later write fail. RAISE(ABORT) reports a
    // constraint error, SQLite code 19, which is the number in the expected delete messages.
    for (const char* table :
         {"ItemsToProcess", "ProcessingFolders", "CriteriaItemsToProcess", "FoldersToProcess", "OnlineQueue"})
        for (const char* event : {"INSERT", "UPDATE", "DELETE"})
            raw.Exec(std::string("CREATE TRIGGER Refuse") + table + event + " BEFORE " + event + " ON " + table +
                     " BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    CDBOnlineQueueItem online;
    online.FileID = 6;
    // Pairs a write with the one line it must log. Folder 9 differs from the others: it has no
    // row, so the call reports it as not found and not as a failed write.
    struct Case {
        std::function<void()> write;
        std::string message;
    } cases[] = {
        {[&] { server->AddItemToProcessed(Item(70)); }, "Error when adding item 70 to processing database!"},
        {[&] { server->AddItemToProcessed(folder); }, "Error when adding folder 8 to processing database!"},
        {[&] { server->SetFileProcessed(7, "", 0, 2); }, "Error when setting status 2 to file 7"},
        {[&] { server->DeleteProcessedFile(7); }, "Unable to delete item from processing queue: 7 (19)"},
        {[&] { server->SetFolderFileCount(9, 3); }, "Folder not found in processing: 9"},
        {[&] { server->SetFolderFileCount(8, 3); }, "Error when setting file count 3 for folder 8"},
        {[&] { server->SetFolderCurrentCount(8, 2); }, "Error when setting current count 2 for folder 8"},
        {[&] { server->DeleteProcessedFolder(8); }, "Unable to delete folder from processing queue: 8 (19)"},
        {[&] { server->AddItemToProcessed(criteria); }, "Error when adding criteria 5 to processing database!"},
        {[&] { server->SetCriteriaProcessed(5, 3); }, "Error when setting status 3 to criteria 5: refused"},
        {[&] { server->DeleteProcessedCriteria(5); }, "Unable to delete criteria from processing queue: 5 (19)"},
        {[&] { server->AddItemToProcessed(online); }, "Error when adding item 6 to processing database!"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the lines of earlier cases out of the count.
        Capture capture;
        c.write();
        EXPECT_EQ(capture.Count(tsm::log::SEVERE, c.message), 1) << c.message;
    }
    // No entry called "b" is waiting, so the call gets as far as the insert, which is refused and
    // must give 0.
    EXPECT_EQ(server->AddFolderToProcess(2, "b", 0, 1), 0);
}

}  // namespace
