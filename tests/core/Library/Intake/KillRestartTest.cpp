#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/Library/LibraryTestSupport.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Library/Intake/ThreadAddFolder.h"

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
    struct Case {
        const char* when;
        const char* folder;
        std::function<bool()> reached;
    } cases[] = {
        {"while the walk stores files", "scan-a",
         [this] { return Number("SELECT COUNT(*) FROM Files") >= kFiles / 3; }},
        {"while files are analysed", "scan-b",
         [this] {
             return HelperNumber("SELECT COUNT(*) FROM ItemsToProcess WHERE Status=3") > 0 &&
                    HelperNumber("SELECT COUNT(*) FROM ItemsToProcess") < kFiles;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        Run("DELETE FROM Files");
        Run("DELETE FROM Folders WHERE Type=32");
        const std::string root = media.File(c.folder);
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
            for (;;) std::this_thread::sleep_for(1s);
        }
        const bool reached = WaitUntil(c.reached, 30000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(reached);

        // The program starts again.
        CDB::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
        CDBHelper::ForgetFirstOpenForTests();
        db = CDB::GetDB(true);
        helper = CDBHelper::GetDB(true);
        SetSlowAnalysis(0ms);
        {
            CThreadProcessFiles files(true, nullptr, nullptr);
            ASSERT_EQ(files.Start(), 0);
            Scan(files, id, root);
            ASSERT_TRUE(WaitUntil([&] {
                return files.GetFolderThreadCount() == 0 && files.GetFileThreadCount() == 0 &&
                       HelperNumber("SELECT COUNT(*) FROM ItemsToProcess") == 0 &&
                       HelperNumber("SELECT COUNT(*) FROM ProcessingFolders") == 0;
            }, 60000)) << files.GetFolderThreadCount() << " walks, " << files.GetFileThreadCount() << " workers; "
                         << Rows("SELECT ItemID, Status, FileOrigin, ThumbnailID FROM ItemsToProcess",
                                 helper->GetConnection())
                         << "; " << Rows("SELECT * FROM ProcessingFolders", helper->GetConnection());
        }
        Reconnect();
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), kFiles);
        EXPECT_EQ(Number("SELECT COUNT(DISTINCT Path) FROM Files"), kFiles);
        EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders"), kFiles);
        EXPECT_EQ(Number("SELECT COUNT(*) FROM (SELECT DISTINCT FileID, FolderID FROM FilesToFolders)"), kFiles);
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE DateModified IS NULL OR DateModified=0"), 0)
            << "all analysed";
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE Subtype=5"), 4);
    }
}

}  // namespace
