#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/Library/Intake/ThreadAddFolder.h"
#include "core/Library/LibraryTestSupport.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// Takes the capabilities that let root read any directory from this thread's
// effective set (threads it starts inherit that), and gives them back at the end.
class WithoutReadOverride {
public:
    WithoutReadOverride() {
        m_Header.version = _LINUX_CAPABILITY_VERSION_3;
        m_Saved = ::syscall(SYS_capget, &m_Header, m_Data) == 0;
        if (!m_Saved) return;
        __user_cap_data_struct lowered[2] = {m_Data[0], m_Data[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &m_Header, lowered);
    }
    ~WithoutReadOverride() {
        if (m_Saved) ::syscall(SYS_capset, &m_Header, m_Data);
    }

private:
    __user_cap_header_struct m_Header{};
    __user_cap_data_struct m_Data[2]{};
    bool m_Saved = false;
};

class AddFolderTest : public tsm::test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        files = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
        folders = std::make_unique<CThreadProcessFolders>(true, nullptr, nullptr);
        ASSERT_EQ(folders->Start(), 0);
        root = MakeDir("root");
    }
    void TearDown() override {
        folders.reset();
        files.reset();
        LibraryTest::TearDown();
    }

    // Runs one walk of the folder to its end.
    void Walk(long long folderID, bool maintenance, bool count = false,
              const CDBUpdateFolderSettings& settings = CDBUpdateFolderSettings()) {
        const std::string paths = Text("SELECT Path FROM Folders WHERE ID=" + std::to_string(folderID));
        const std::string extensions = Text("SELECT FileExtensions FROM Folders WHERE ID=" + std::to_string(folderID));
        auto* walk = new CThreadAddFolder(paths, extensions, folderID, true, count, files.get(), folders.get(), &queues,
                                          nullptr, maintenance, settings, true);
        ASSERT_EQ(walk->Start(), 0);
        ASSERT_TRUE(tsm::test::WaitUntil([&] { return files->GetFolderThreadCount() == 0; }));
    }
    // The library's disk folders below the walked one as "title<parent title", by title.
    std::string SubFolders() const {
        return Rows(
            "SELECT F.Title || '<' || P.Title || ':' || F.Type || '/' || F.Subtype FROM Folders F JOIN Folders P ON "
            "P.ID=F.ParentID WHERE F.Type IN (32, 33) AND F.Subtype<>4 ORDER BY F.Title");
    }
    // Every library file as "name@folder title", by name.
    std::string FileLinks() const {
        return Rows(
            "SELECT substr(Files.Path, length(rtrim(Files.Path, replace(Files.Path, '/', ''))) + 1) || '@' || "
            "Folders.Title AS Name FROM Files LEFT JOIN FilesToFolders ON FileID=Files.ID LEFT JOIN Folders ON "
            "Folders.ID=FolderID ORDER BY Name");
    }
    // What the folder progress queue wrote, once it has written everything.
    std::string FolderReports() {
        folders.reset();
        Reconnect();
        folders = std::make_unique<CThreadProcessFolders>(true, nullptr, nullptr);
        return Rows("SELECT Title || ':' || Type FROM FoldersToProcess ORDER BY Title, Type", helper->GetConnection());
    }

    tsm::test::StubAnalysis analysis;
    std::unique_ptr<CThreadProcessFiles> files;
    std::unique_ptr<CThreadProcessFolders> folders;
    std::string root;
};

TEST_F(AddFolderTest, AFirstAddStoresAFolderPerDirectoryAndLinksEachFileToItsOwn) {
    MakeFile("root/a.mp3");
    MakeFile("root/notes.txt");
    MakeFile("root/odd.mp");  // not ".mp3": extensions match whole
    MakeFile("root/sub/b.mp3");
    MakeFile("root/sub/deeper/c.mkv");
    MakeFile("root/.hidden/d.mp3");
    ASSERT_EQ(::mkfifo(media.File("root/fifo.mp3").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink("..", media.File("root/sub/up"));  // a loop back to the root
    const long long id = AddLibraryFolder(root);

    // The counting walk beside it only counts.
    CDBFolderToProcess row;
    row.FolderID = id;
    row.ActionType = 1;
    helper->AddItemToProcessed(row);
    Walk(id, false, true);
    EXPECT_EQ(HelperNumber("SELECT FileCount FROM ProcessingFolders"), 4);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 0);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE Subtype=5"), 0);

    Capture capture;
    Walk(id, false);
    EXPECT_EQ(SubFolders(), ".hidden<Media:32/5,deeper<sub:32/5,sub<Media:32/5");
    EXPECT_EQ(FileLinks(), "a.mp3@Media,b.mp3@sub,c.mkv@deeper,d.mp3@.hidden");
    EXPECT_EQ(capture.Count(INFO, "File added: "), 4);
    EXPECT_EQ(HelperNumber("SELECT COUNT(*) FROM ProcessingFolders"), 0) << "the walk's end takes its row away";
    EXPECT_EQ(queues.criteria.size(), 4u);
    EXPECT_EQ(FolderReports(), ".hidden:1,deeper:1,sub:1");
    EXPECT_GT(Number("SELECT UpdateLast FROM Folders WHERE ID=" + std::to_string(id)), 0);
}

TEST_F(AddFolderTest, CoverImagesAreLeftOutOnlyWhenTheSwitchSaysSo) {
    for (const char* name : {"Cover.PNG", "albumart_small.jpg", "movie.jpg", "movie.mkv", "holiday.jpg", "folder.jpg"})
        MakeFile(std::string("root/") + name);
    const long long id = AddLibraryFolder(root);
    CDBUpdateFolderSettings settings;
    settings.Setting9 |= 4;
    Walk(id, false, false, settings);
    EXPECT_EQ(FileLinks(), "holiday.jpg@Media,movie.mkv@Media");

    // Switched off again, the next update walk stores them.
    Walk(id, true);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 6);
}

TEST_F(AddFolderTest, UpdateWalksRemoveWhatVanishedOnlyWithTheSwitch) {
    for (bool remove : {true, false}) {
        SCOPED_TRACE(remove ? "Setting2 on" : "Setting2 off");
        Run("DELETE FROM Files");
        Run("DELETE FROM Folders WHERE Type=32");
        std::filesystem::remove_all(root);
        MakeFile("root/a.mp3");
        MakeFile("root/sub/b.mp3");
        MakeFile("root/sub/gone.mp3");
        MakeFile("root/old/c.mp3");
        MakeFile("root/old/x/d.mp3");
        const long long id = AddLibraryFolder(root);
        Walk(id, false);
        ASSERT_EQ(Number("SELECT COUNT(*) FROM Files"), 5);

        std::filesystem::remove(media.File("root/sub/gone.mp3"));
        std::filesystem::remove_all(media.File("root/old"));
        MakeFile("root/new.mp3");
        CDBUpdateFolderSettings settings;
        settings.Setting2 = remove;
        helper->ClearUpdateIDs();
        Walk(id, true, false, settings);
        if (remove) {
            EXPECT_EQ(FileLinks(), "a.mp3@Media,b.mp3@sub,new.mp3@Media");
            EXPECT_EQ(SubFolders(), "sub<Media:32/5");
            EXPECT_NE(FolderReports().find("old:2"), std::string::npos);
        } else {
            EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 6);
            EXPECT_EQ(SubFolders(), "old<Media:32/5,sub<Media:32/5,x<old:32/5");
        }
        std::vector<long long> changed;
        helper->GetUpdateIDs(changed);
        EXPECT_NE(std::find(changed.begin(), changed.end(), id), changed.end()) << "the root's container changed";
    }
}

TEST_F(AddFolderTest, ARootThatCannotBeReadRemovesNothing) {
    MakeFile("root/a.mp3");
    MakeFile("root/sub/b.mp3");
    const long long id = AddLibraryFolder(root);
    Walk(id, false);
    ASSERT_EQ(Number("SELECT COUNT(*) FROM Files"), 2);

    std::filesystem::rename(root, media.File("elsewhere"));  // a disk that is not there
    Capture capture;
    Walk(id, true);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 2);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE Subtype=5"), 1);
    EXPECT_EQ(capture.Count(WARNING, "nothing under it is removed"), 1);
}

TEST_F(AddFolderTest, ASubfolderThatCannotBeOpenedRemovesNothingUnderIt) {
    MakeFile("root/a.mp3");
    MakeFile("root/sub/b.mp3");
    MakeFile("root/sub/deeper/c.mp3");
    const long long id = AddLibraryFolder(root);
    Walk(id, false);
    ASSERT_EQ(Number("SELECT COUNT(*) FROM Files"), 3);

    const std::string sub = media.File("root/sub");
    ASSERT_EQ(::chmod(sub.c_str(), 0), 0);
    Capture capture;
    {
        WithoutReadOverride unprivileged;
        Walk(id, true);
    }
    ::chmod(sub.c_str(), 0755);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 3);
    EXPECT_EQ(SubFolders(), "deeper<sub:32/5,sub<Media:32/5");
    EXPECT_EQ(capture.Count(WARNING, "nothing under it is removed"), 1);
}

// A disk whose mount point is still there, empty, is not a folder whose files were deleted.
TEST_F(AddFolderTest, AnEmptyFormerMountPointRemovesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    // A mount namespace of this thread's own: the walk's thread, started from here, sees its mounts.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ASSERT_EQ(::mount("disk", root.c_str(), "tmpfs", 0, "size=1m"), 0);
    MakeFile("root/a.mp3");
    MakeFile("root/sub/b.mp3");
    const long long id = AddLibraryFolder(root);
    Walk(id, false);
    Walk(id, true);  // the device the root was on when it held files
    ASSERT_EQ(Number("SELECT COUNT(*) FROM Files"), 2);

    ASSERT_EQ(::umount(root.c_str()), 0);
    Capture capture;
    Walk(id, true);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 2);
    EXPECT_EQ(SubFolders(), "sub<Media:32/5");
    EXPECT_EQ(capture.Count(WARNING, "nothing under it is removed"), 1);
}

TEST_F(AddFolderTest, AnUpdateWalkWithSetting3QueuesEveryKnownFileOnceForAnotherLook) {
    MakeFile("root/a.mp3");
    MakeFile("root/sub/b.mkv");
    MakeFile("root/list.m3u");
    const long long id = AddLibraryFolder(root);
    Walk(id, false);
    EXPECT_EQ(SubFolders(), "list.m3u<Media:33/15,sub<Media:32/5");
    queues.criteria.clear();
    CDBUpdateFolderSettings settings;
    settings.Setting3 = true;
    Walk(id, true, false, settings);
    EXPECT_EQ(queues.criteria.size(), 2u);
    files.reset();  // writes what it was handed
    Reconnect();
    EXPECT_EQ(HelperNumber("SELECT COUNT(*) FROM ItemsToProcess WHERE IsMaintain=1"), 2);
    EXPECT_EQ(HelperNumber("SELECT COUNT(*) FROM ItemsToProcess WHERE IsMaintain=0"), 2);
    files = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
}

}  // namespace

// A stop tells the walks to quit and waits for them; a walk that ends its pass then
// still gets through the file queue's registry. (The stop used to wait holding the
// registry, and a walk that came to the end of its pass waited the whole minute.)
TEST_F(AddFolderTest, AStopHoldsNothingTheWalkItWaitsForNeedsToEnd) {
    MakeFile("root/a.mp3");
    MakeFile("root/b.mp3");
    const long long id = AddLibraryFolder(root);
    // Another writer holds the library: the walk waits at its first file, where the
    // stop's quit reaches it.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(sqlite3_db_filename(Connection(), "main"), &writer, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::atomic<bool> waiting{false};
    CDBFuncs::RetrySettings().busyTimeoutMs = 20;
    CDBFuncs::RetrySettings().pause = [&] {
        waiting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    struct Restore {
        sqlite3* writer;
        ~Restore() {
            sqlite3_close_v2(writer);
            CDBFuncs::RetrySettings() = SQLRetrySettings();
        }
    } restore{writer};
    auto* walk = new CThreadAddFolder(root, ".mp3;", id, true, false, files.get(), folders.get(), &queues, nullptr,
                                      false, CDBUpdateFolderSettings(), true);
    ASSERT_EQ(walk->Start(), 0);
    ASSERT_TRUE(tsm::test::WaitUntil([&] { return waiting.load(); }, 60000));

    const auto start = std::chrono::steady_clock::now();
    std::thread stop([&] { files->StopFolderThreads(0); });
    // The walk cannot end while the writer holds the library.
    EXPECT_TRUE(tsm::test::WaitUntil([&] { return walk->IsQuitting(); }));
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    stop.join();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("the stop ended after %lld ms\n", static_cast<long long>(took));
    // A stop that holds what the walk needs returns only when its wait runs out.
    EXPECT_LT(took, CThreadProcessFiles::kStopWaitMs);
    EXPECT_EQ(files->GetFolderThreadCount(), 0u);
}
