// The server program and the desktop on one data folder, as the README runs them
// (the server as a child process, the desktop's real main window in the test's
// process, both in the test's private network): folders the server's scan stores
// under a watched folder reach the open tree once, their queue rows are all
// taken, and the status bar counts what the list shows, with the desktop started
// after the server, with the server started after the desktop, and after the
// server was killed with SIGKILL and started again. A folder title changed in the
// desktop reaches a control point subscribed to the server as a container update
// while the server has nothing of its own to publish, and a renderer fetching the
// server's description fills the desktop's devices pane again. A removal notice
// that waited while the desktop was closed takes only the folder it names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "DesktopBesideServer.h"
#include "DesktopTestSupport.h"
#include "LibraryRows.h"
#include "WelcomeDecliner.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Devices/TesmarinMediaDevicesView.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/StatusPaneTexts.h"
#include "desktop/Report/DevicesModel.h"
#include "desktop/Report/ReportRecord.h"
#include "server/ServerTestSupport.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

// The library rows' reader, beside any other Number of the test program's batch.
using ::tsm::test::Number;

constexpr const char* kBesideClipSource = "testsrc=size=96x64:rate=5";

// A folder with two sub-folders of one clip each, made aside and moved under the
// watched folder in one step, as a copy that has ended.
bool PutFolder(const std::string& staging, const std::string& watched, const std::string& name) {
    const std::string made = staging + name;
    for (const char* sub : {"/Coast", "/Hills"}) {
        std::filesystem::create_directories(made + sub);
        if (!MakeClip(made + sub + "/clip.mp4", kBesideClipSource)) return false;
    }
    return ::rename(made.c_str(), (watched + "/" + name).c_str()) == 0;
}

// What the status bar should show for the list's rows.
QString CountsOfTheList(CTesmarinMediaView* list) {
    int folders = 0, files = 0;
    for (int row = 0; row < list->Model()->rowCount(); ++row) {
        const CReportRecord* record = list->Model()->Record(row);
        if (record && record->Folder())
            ++folders;
        else if (record && record->File())
            ++files;
    }
    return CStatusPaneTexts::Counts(CStatusPaneTexts::FolderCounts{folders, files}, QLocale());
}

class ServerBesideDesktop : public ::testing::Test {
protected:
    // A data folder and settings of the test's own; the folder to watch is named, not made.
    void SetUp() override {
        TSM_REQUIRE_PRIVATE_NETWORK();
        ::unsetenv("NOTIFY_SOCKET");
        data = std::make_unique<DataDirScope>();
        EnsureApplication();
        QSettings("Quendral", "Tesmarin Media").clear();
        ScriptedDialogService::Install();
        welcome = std::make_unique<WelcomeDecliner>();
        watched = media.Path() + "Watched";
    }

    // Waits until the server stored `name` with its two sub-folders and the tree
    // shows them, once; prints how long the tree took after the store.
    void ExpectInTheTree(const std::string& name, const char* when) {
        SCOPED_TRACE(when);
        sqlite3* main = CDB::GetDB(false)->GetConnection();
        sqlite3* helper = CDBHelper::GetDB(false)->GetConnection();
        const std::string folder = "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Title='" + name + "'";
        long long id = 0;
        QElapsedTimer clock;
        clock.start();
        long long storedAt = -1, shownAt = -1;
        const bool shown = ProcessEventsUntil(
            [&] {
                id = Number(main, folder);
                const bool stored =
                    id > 0 && Number(main, "SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(id)) == 2;
                if (stored && storedAt < 0) storedAt = clock.elapsed();
                const CFolderTreeItem* node = id > 0 ? tree->FindItem(id) : nullptr;
                if (stored && node && node->children.size() == 2 && shownAt < 0) shownAt = clock.elapsed();
                return shownAt >= 0;
            },
            60000);
        ASSERT_TRUE(shown) << name << " stored after " << storedAt << " ms, not in the tree\n" << server->Output();
        std::printf("%s: %s reached the tree %lld ms after the server stored it\n", when, name.c_str(),
                    shownAt - storedAt);
        const CFolderTreeItem* node = tree->FindItem(id);
        int same = 0;
        for (const auto& sibling : node->parent->children) same += sibling->folder->Title == name ? 1 : 0;
        EXPECT_EQ(same, 1) << "once";
        EXPECT_TRUE(
            ProcessEventsUntil([&] { return Number(helper, "SELECT COUNT(*) FROM FoldersToProcess") == 0; }, 60000))
            << Number(helper, "SELECT COUNT(*) FROM FoldersToProcess") << " rows nobody took";
        // The watched folder stays selected: the list shows the new folder and the status bar counts the list.
        EXPECT_TRUE(ProcessEventsUntil(
            [&] { return list->Model()->FindFolderRow(id) >= 0 && counts->text() == CountsOfTheList(list); }, 60000))
            << counts->text().toStdString() << " over " << CountsOfTheList(list).toStdString();
    }

    void StartServer() {
        server = std::make_unique<ServerProcess>(std::vector<std::string>{"foreground", "expandedlog"});
        // Its folder watching starts once its first look at the library is over.
        ASSERT_TRUE(server->WaitForOutput("Adding live folder: " + watched, 120000)) << server->Output();
    }

    void StartDesktop() {
        app = std::make_unique<CTesmarinMediaApp>(CMainFrame::Factory());
        ASSERT_TRUE(app->InitInstance());
        frame = CMainFrame::Of(*app);
        tree = frame->TreeView();
        list = frame->MediaView();
        counts = frame->findChild<QLabel*>("pane105");
        ASSERT_NE(counts, nullptr);
        const long long id = Number(CDB::GetDB(false)->GetConnection(),
                                    "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Type=32 AND Path='" + watched + "'");
        ASSERT_GT(id, 0);
        tree->SelectFolder(id);
    }

    void TearDown() override {
        if (app) {
            app->StopAll();
            app->ExitInstance();
        }
        CDialogService::Install(nullptr);
    }

    // Declared before the programs, so that they go after them.
    std::unique_ptr<DataDirScope> data;
    TempDir media, staging;
    std::unique_ptr<WelcomeDecliner> welcome;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<CTesmarinMediaApp> app;
    CMainFrame* frame = nullptr;
    CTesmarinMediaTreeView* tree = nullptr;
    CTesmarinMediaView* list = nullptr;
    QLabel* counts = nullptr;
    std::string watched;
    std::unique_ptr<PeerNamespace> peer;
};

TEST_F(ServerBesideDesktop, TheServersFoldersReachTheOpenTreeInEitherOrderAndAfterAKill) {
    peer = std::make_unique<PeerNamespace>(0);
    ASSERT_TRUE(peer->Ok());
    ASSERT_EQ(::mkdir(watched.c_str(), 0700), 0);
    ASSERT_TRUE(MakeClip(watched + "/first.mp4", kBesideClipSource));
    const ProcessResult add = RunProcess({TSM_ADD_FOLDER_TOOL, "--video", watched}, 120000);
    ASSERT_EQ(add.exitCode, 0) << add.output;

    // The desktop started after the server.
    StartServer();
    StartDesktop();
    ASSERT_TRUE(PutFolder(staging.Path(), watched, "Trips"));
    ExpectInTheTree("Trips", "desktop after the server");

    // A control point subscribed to the server, once the server has nothing left to publish.
    PeerProcess dumper(peer->Exec({"gupnp-event-dumper"}));
    ASSERT_TRUE(dumper.WaitForOutput("ContentDirectory|SystemUpdateID|", 60000)) << dumper.Output();
    sqlite3* helper = CDBHelper::GetDB(false)->GetConnection();
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            return Number(helper, "SELECT COUNT(*) FROM ItemsToProcess") == 0 &&
                   Number(helper, "SELECT COUNT(*) FROM UpdateIDs") == 0;
        },
        60000));
    const auto updates = [&] { return Occurrences(dumper.Output(), "ContainerUpdateIDs|"); };
    const size_t before = updates();
    QElapsedTimer published;
    published.start();
    // The watched folder's Properties: a new title.
    ASSERT_TRUE(RetitleSelectedFolder(frame, "Renamed Trips"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return updates() > before; }, 60000)) << dumper.Output();
    std::printf("A title changed in the desktop reached the subscriber %lld ms after OK\n",
                static_cast<long long>(published.elapsed()));

    // A renderer fetching the server's description fills the devices pane again.
    std::smatch served;
    const std::string output = server->Output();
    ASSERT_TRUE(std::regex_search(output, served,
                                  std::regex("Adding server [0-9a-f-]+ on IP " + peer->LocalAddress() + ":([0-9]+)")))
        << output;
    QSignalSpy refilled(&frame->GetDevicesView()->Model(), &QAbstractItemModel::modelReset);
    QElapsedTimer fetched;
    fetched.start();
    const ProcessResult description = RunProcess(
        peer->Exec({"curl", "-sS", "--max-time", "20", "-o", "/dev/null", "-A", "Beside-Renderer/1.0 UPnP/1.0",
                    "http://" + peer->LocalAddress() + ":" + served[1].str() + "/DeviceDescription.xml"}),
        30000);
    ASSERT_EQ(description.exitCode, 0) << description.output;
    EXPECT_TRUE(ProcessEventsUntil([&] { return refilled.count() > 0; }, 60000)) << server->Output();
    std::printf("A description fetched from the server filled the devices pane again within %lld ms\n",
                static_cast<long long>(fetched.elapsed()));

    // The server killed without a word, and started again beside the open desktop.
    server->Signal(SIGKILL);
    server->Wait(30000);
    StartServer();
    ASSERT_TRUE(PutFolder(staging.Path(), watched, "Walks"));
    ExpectInTheTree("Walks", "server killed and started again after the desktop");

    server->Signal(SIGINT);
    EXPECT_EQ(server->Wait(60000), 0) << server->Output();
}

// Folder ids are reused once a folder has gone, and a removal notice waits in the
// queue while the desktop is closed: at the desktop's next start it takes only the
// folder it was written for, never the newer folder under the same id (with the
// file's id and play count) nor a watched folder that is still there.
TEST_F(ServerBesideDesktop, ARemovalNoticeTakesOnlyTheFolderItWasWrittenFor) {
    // Empty: the last folder the library stores, whose id the next folder takes once it has gone.
    ASSERT_TRUE(std::filesystem::create_directories(watched + "/Old"));
    const ProcessResult add = RunProcess({TSM_ADD_FOLDER_TOOL, "--video", watched}, 120000);
    ASSERT_EQ(add.exitCode, 0) << add.output;
    sqlite3* main = CDB::GetDB(false)->GetConnection();
    sqlite3* helper = CDBHelper::GetDB(false)->GetConnection();
    const long long old = Number(main, "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Title='Old'");
    ASSERT_GT(old, 0);
    const std::string oldFolder = "SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(old);

    // With the desktop closed, the server removes Old and writes the notice, then stores New under Old's id.
    StartServer();
    ASSERT_EQ(::rmdir((watched + "/Old").c_str()), 0);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            return Number(main, oldFolder) == 0 &&
                   Number(helper, "SELECT COUNT(*) FROM FoldersToProcess WHERE Type=2 AND FolderID=" +
                                      std::to_string(old)) == 1;
        },
        60000))
        << server->Output();
    ASSERT_LT(Number(main, "SELECT MAX(ID) FROM Folders"), old) << "a folder stored after Old keeps its id apart";
    std::filesystem::create_directories(staging.Path() + "New");
    ASSERT_TRUE(MakeClip(staging.Path() + "New/clip.mp4", kBesideClipSource));
    ASSERT_EQ(::rename((staging.Path() + "New").c_str(), (watched + "/New").c_str()), 0);
    const std::string linkedFile =
        "SELECT IFNULL(MAX(FileID), 0) FROM FilesToFolders WHERE FolderID=" + std::to_string(old);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            return Number(main, "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Title='New'") == old &&
                   Number(main, linkedFile) > 0 && Number(helper, "SELECT COUNT(*) FROM ItemsToProcess") == 0 &&
                   Number(helper, "SELECT COUNT(*) FROM CriteriaItemsToProcess") == 0;
        },
        60000))
        << "New took id " << Number(main, "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Title='New'") << ", not " << old
        << "\n"
        << server->Output();
    const long long file = Number(main, linkedFile);
    // Played twice: a file stored again would start from nothing.
    CDB::GetDB(false)->IncrementPlayCount(file);
    CDB::GetDB(false)->IncrementPlayCount(file);

    // The desktop's next start; the server's next stored folder raises its folder signal.
    StartDesktop();
    ASSERT_TRUE(PutFolder(staging.Path(), watched, "Trips"));
    ExpectInTheTree("Trips", "a removal notice of a reused id");
    EXPECT_EQ(Text(main, "SELECT Title FROM Folders WHERE ID=" + std::to_string(old)), "New");
    EXPECT_EQ(Number(main, linkedFile), file);
    EXPECT_EQ(Number(main, "SELECT PlayCount FROM Files WHERE ID=" + std::to_string(file)), 2);
    const CFolderTreeItem* shown = tree->FindItem(old);
    EXPECT_TRUE(shown && shown->folder->Title == "New") << "New left the tree";

    // A removal notice naming the watched folder itself, which is still there.
    const long long watchedId = Number(main, "SELECT ID FROM Folders WHERE Type=32 AND Path='" + watched + "'");
    const long long placeholder = Number(main, "SELECT ParentID FROM Folders WHERE ID=" + std::to_string(watchedId));
    const std::string subtree = "SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(watchedId) +
                                " OR ParentID=" + std::to_string(watchedId);
    const long long folders = Number(main, subtree);
    CDBHelper::GetDB(false)->AddFolderToProcess(watchedId, "Watched", placeholder, CDBFolderToProcess::kFolderGone);
    CThreadWatchMutex::TriggerMutex(5);  // the desktop's own signal of changed or removed folders
    EXPECT_TRUE(
        ProcessEventsUntil([&] { return Number(helper, "SELECT COUNT(*) FROM FoldersToProcess") == 0; }, 60000));
    EXPECT_EQ(Number(main, subtree), folders);
    EXPECT_EQ(Number(main, "SELECT PlayCount FROM Files WHERE ID=" + std::to_string(file)), 2);
    EXPECT_NE(tree->FindItem(watchedId), nullptr);
    EXPECT_NE(tree->FindItem(old), nullptr);

    server->Signal(SIGINT);
    EXPECT_EQ(server->Wait(60000), 0) << server->Output();
}

}  // namespace
}  // namespace tsm::test
