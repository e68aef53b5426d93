/*
 * Kills a child process with SIGKILL in the middle of library work, then restarts that work in the
 * parent and checks that nothing is lost or doubled. Parent and child share no memory after the
 * fork, so the parent follows the child's progress through the databases alone. Each test prepares
 * its data, forks, waits for a certain state, kills and reaps the child, reopens the databases as
 * a new process would, and lets fresh queues drain what was left. The counts are checked only
 * after those queues are gone.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/Library/Criteria/CriteriaTestSupport.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Library/Intake/ThreadAddFolder.h"
#include "core/Library/LibraryTestSupport.h"

using tsm::test::WaitUntil;

namespace {

using namespace std::chrono_literals;

// A scan slow enough to be killed in the middle: each file takes a little while to
// store and to analyse.
class SlowSteps : public CIntakeSteps {
public:
    bool GetThumbnailExternal(const std::string&, int, CThumbnailBytes&) override {
        std::this_thread::sleep_for(20ms);
        return false;
    }
};

// Replaces the analysis for the whole process with a stub that accepts whatever file it gets, so
// the test files need no real media content. The pause sets how long each file stays in analysis.
void SetSlowAnalysis(std::chrono::milliseconds pause) {
    CDB::SetFileAnalysis([pause](CDB&, const std::string&, int kind, bool, CDBItemFile* file) {
        std::this_thread::sleep_for(pause);
        file->Type = kind;
        file->Container = "stub";
        return true;
    });
}

class KillRestartTest : public tsm::test::LibraryTest {
protected:
    void TearDown() override {
        // The stub is static and would otherwise stay in place for later tests.
        CDB::SetFileAnalysis(nullptr);
        LibraryTest::TearDown();
    }

    // Starts an update walk of the folder, as a live folder does when the program starts.
    void Scan(CThreadProcessFiles& files, long long id, const std::string& path) {
        auto* walk = new CThreadAddFolder(path, ".mp3;", id, true, false, &files, nullptr, &queues, nullptr, true,
                                          CDBUpdateFolderSettings(), true);
        ASSERT_EQ(walk->Start(), 0);
    }
};

TEST_F(KillRestartTest, AScanKilledAnywhereEndsWithEveryFileOnceAndAnalysedAfterTheRestart) {
    constexpr int kFiles = 60;
    // The condition runs in the parent while the child works, so it may look only at the
    // databases. The first one holds from 60 / 3 = 20 stored files on.
    struct Case {
        const char* when;
        const char* folder;
        std::function<bool()> reached;
    } cases[] = {
        {"while the walk stores files", "scan-a",
         [this] { return Number("SELECT COUNT(*) FROM Files") >= kFiles / 3; }},
        {"while files are analysed", "scan-b",
         [this] {
             // At least one file is taken (status 3), and fewer than 60 rows are queued, so the
             // kill falls in the middle of the work and not on a full queue.
             return HelperNumber("SELECT COUNT(*) FROM ItemsToProcess WHERE Status=3") > 0 &&
                    HelperNumber("SELECT COUNT(*) FROM ItemsToProcess") < kFiles;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // The second case must not count what the first one left behind.
        Run("DELETE FROM Files");
        Run("DELETE FROM Folders WHERE Type=32");
        const std::string root = media.File(c.folder);
        // The remainder by 4 spreads the 60 files over d0 to d3, 15 in each; these are the four
        // subfolders counted at the end.
        for (int i = 0; i < kFiles; ++i)
            MakeFile(std::string(c.folder) + "/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".mp3");
        const long long id = AddLibraryFolder(root);
        SlowSteps steps;

        const pid_t child = ::fork();
        if (child == 0) {
            SetSlowAnalysis(15ms);
            auto* files = new CThreadProcessFiles(true, nullptr, nullptr);  // never freed: the process is killed
            files->SetIntakeSteps(&steps);
            files->Start();
            Scan(*files, id, root);
            // The child must never return from here, or it would go on through the rest of the
            // test and the test program as a second copy.
            for (;;) std::this_thread::sleep_for(1s);
        }
        const bool reached = WaitUntil(c.reached, 30000);
        ::kill(child, SIGKILL);
        int status = 0;
        // The child is killed and reaped before the result of the wait is asserted, so a timeout
        // leaves no process running on the databases.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(reached);

        // The program starts again.
        CDB::ReleaseDB(false);
        // Both shared handles are released and the first-open mark is cleared before GetDB, so
        // that the next open counts as a first one, as in a new process.
        CDBHelper::ReleaseDB(false);
        CDBHelper::ForgetFirstOpenForTests();
        db = CDB::GetDB(true);
        helper = CDBHelper::GetDB(true);
        // The child set its stub in its own memory only, so the parent needs one as well, now
        // without a pause.
        SetSlowAnalysis(0ms);
        {
            CThreadProcessFiles files(true, nullptr, nullptr);
            ASSERT_EQ(files.Start(), 0);
            Scan(files, id, root);
            // The scan is over only when no walk and no worker runs and both helper tables are
            // empty; one of these alone can be zero between two steps.
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return files.GetFolderThreadCount() == 0 && files.GetFileThreadCount() == 0 &&
                           HelperNumber("SELECT COUNT(*) FROM ItemsToProcess") == 0 &&
                           HelperNumber("SELECT COUNT(*) FROM ProcessingFolders") == 0;
                },
                60000))
                << files.GetFolderThreadCount() << " walks, " << files.GetFileThreadCount() << " workers; "
                << Rows("SELECT ItemID, Status, FileOrigin, ThumbnailID FROM ItemsToProcess", helper->GetConnection())
                << "; " << Rows("SELECT * FROM ProcessingFolders", helper->GetConnection());
        }
        Reconnect();
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), kFiles);
        // Together with the total above, 60 distinct paths mean that no file is missing and none
        // is stored twice. The two link counts below work the same way for file and folder pairs.
        EXPECT_EQ(Number("SELECT COUNT(DISTINCT Path) FROM Files"), kFiles);
        EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders"), kFiles);
        EXPECT_EQ(Number("SELECT COUNT(*) FROM (SELECT DISTINCT FileID, FolderID FROM FilesToFolders)"), kFiles);
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE DateModified IS NULL OR DateModified=0"), 0)
            << "all analysed";
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE Subtype=5"), 4);
    }
}

// The criteria twin: a program killed while a pass of many files has them taken
// (marked by their kind, their links not yet committed) evaluates them after its
// restart, and every file ends in its value folder.
TEST_F(KillRestartTest, ACriteriaPassKilledWithItsFilesTakenPlacesThemAllAfterTheRestart) {
    // A pass takes 64 of the 100 files, so 36 remain waiting when the child is killed and the
    // restart has to handle both sorts.
    constexpr int kFiles = 100, kPerPass = 64;
    Run("DELETE FROM Criteria");
    CDBCriteriaList nodes;
    nodes.push_back(tsm::test::CriteriaNode(3, 3, 0, 1, true));  // Genre, flagged Folders: one folder per genre
    const long long genres = tsm::test::AddCriteriaFolder(db, "Genres", std::move(nodes));
    for (int i = 0; i < kFiles; ++i) {
        tsm::test::GeneratedFile spec;
        spec.path = media.File("c" + std::to_string(i) + ".mp3");
        spec.genres = {"Genre " + std::to_string(i % 5)};
        ASSERT_GT(tsm::test::InsertGenerated(db, spec), 0);
    }
    std::ofstream(data.Path() + "TesmarinMedia.conf") << "CriteriaFilesPerPass=" << kPerPass << "\n";
    {
        // This queue is never started: it only stores the rows, and the block ends it and the
        // statement before the reconnect.
        CThreadProcessCriteria queue(true, nullptr);
        tsm::db::Statement ids(Connection(), "SELECT ID FROM Files");
        while (ids.StepRow()) queue.AddItem(ids.Int64(0), 0);
        queue.FlushItems();
    }
    Reconnect();
    ASSERT_EQ(HelperNumber("SELECT COUNT(*) FROM CriteriaItemsToProcess WHERE Status=0"), kFiles);

    // The library's write lock held here keeps the pass from committing its links:
    // it is killed with its files taken.
    Run("BEGIN IMMEDIATE");
    const pid_t child = ::fork();
    if (child == 0) {
        // Changes the child's copy only; the parent sets its own value after the restart and puts
        // back -1 at the end.
        CThreadProcessCriteria::s_PassPauseMs = 0;
        auto* criteria = new CThreadProcessCriteria(true, nullptr);  // never freed: the process is killed
        criteria->Start();
        for (;;) std::this_thread::sleep_for(1s);
    }
    const bool taken = WaitUntil(
        [this] { return HelperNumber("SELECT COUNT(*) FROM CriteriaItemsToProcess WHERE Status=3") == kPerPass; },
        5000);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The lock is given up only once the child is dead, since a living child could then commit its
    // links. It also comes before the assertion, so a failure leaves no open transaction.
    Run("ROLLBACK");
    ASSERT_TRUE(taken) << Rows("SELECT Status, COUNT(*) FROM CriteriaItemsToProcess GROUP BY Status",
                               helper->GetConnection());

    // The program starts again.
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    CDBHelper::ForgetFirstOpenForTests();
    Reconnect();
    CThreadProcessCriteria::s_PassPauseMs = 0;
    {
        CThreadProcessCriteria criteria(true, nullptr);
        ASSERT_EQ(criteria.Start(), 0);
        EXPECT_TRUE(
            WaitUntil([this] { return HelperNumber("SELECT COUNT(*) FROM CriteriaItemsToProcess") == 0; }, 10000))
            << Rows("SELECT Status, COUNT(*) FROM CriteriaItemsToProcess GROUP BY Status", helper->GetConnection());
    }
    CThreadProcessCriteria::s_PassPauseMs = -1;
    Reconnect();
    // The genres repeat every five files, which gives five folders of 20 files each.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(genres)), 5);
    EXPECT_EQ(Number("SELECT COUNT(DISTINCT FileID) FROM FilesToFolders WHERE FolderID IN (SELECT ID FROM Folders "
                     "WHERE ParentID=" +
                     std::to_string(genres) + ")"),
              kFiles);
}

}  // namespace
