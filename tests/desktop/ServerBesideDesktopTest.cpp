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
// that waited while the desktop was closed takes only the folder it names. A file
// title changed in File Properties reaches the subscriber for every folder listing
// the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <algorithm>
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
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Devices/TesmarinMediaDevicesView.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/StatusPaneTexts.h"
#include "desktop/Properties/DlgFile.h"
#include "desktop/Properties/DlgFilePPGeneral.h"
#include "desktop/Report/DevicesModel.h"
#include "desktop/Report/ReportRecord.h"
#include "desktop/Widgets/MyBrowseEdit.h"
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

    // The peer network, and the watched folder holding one clip, added with the helper tool as the README adds one.
    void AddWatchedFolder(const std::string& clip) {
        peer = std::make_unique<PeerNamespace>(0);
        ASSERT_TRUE(peer->Ok());
        ASSERT_EQ(::mkdir(watched.c_str(), 0700), 0);
        ASSERT_TRUE(MakeClip(watched + "/" + clip, kBesideClipSource));
        const ProcessResult add = RunProcess({TSM_ADD_FOLDER_TOOL, "--video", watched}, 120000);
        ASSERT_EQ(add.exitCode, 0) << add.output;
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
    ASSERT_NO_FATAL_FAILURE(AddWatchedFolder("first.mp4"));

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

// Whether the subscriber's lines after `from` name the container in a ContainerUpdateIDs value.
bool AnnouncedAsUpdated(const std::string& output, size_t from, const std::string& objectID) {
    for (size_t at = output.find("ContainerUpdateIDs|", from); at != std::string::npos;
         at = output.find("ContainerUpdateIDs|", at + 1)) {
        const size_t end = output.find('\n', at);
        const size_t start = at + std::string("ContainerUpdateIDs|").size();
        const std::string value = "," + output.substr(start, end == std::string::npos ? end : end - start) + ",";
        if (value.find("," + objectID + ",") != std::string::npos) return true;
    }
    return false;
}

// A file's title changed in File Properties: the subscriber hears of every folder
// listing the file (the disk folder holding it, a playlist and the criteria
// folders), so a renderer that keeps a listing reads it again.
TEST_F(ServerBesideDesktop, AFileTitleChangedReachesTheSubscriberForEveryFolderListingTheFile) {
    ASSERT_NO_FATAL_FAILURE(AddWatchedFolder("harbour.mp4"));
    StartServer();
    StartDesktop();
    CDB* db = CDB::GetDB(false);
    sqlite3* main = db->GetConnection();
    sqlite3* helper = CDBHelper::GetDB(false)->GetConnection();
    const long long file = Number(main, "SELECT ID FROM Files WHERE Path='" + watched + "/harbour.mp4'");
    ASSERT_GT(file, 0);
    PeerProcess dumper(peer->Exec({"gupnp-event-dumper"}));
    ASSERT_TRUE(dumper.WaitForOutput("ContentDirectory|SystemUpdateID|", 60000)) << dumper.Output();

    // A playlist holding the file, announced as a playlist the user made is: once the
    // subscriber has heard of it, what the server had to publish before has come too.
    std::unique_ptr<CDBItemFolder> root;
    ASSERT_TRUE(db->GetRootFolder(root) && root);
    CDBItemFolder playlist;
    playlist.Type = 30;
    playlist.ParentID = root->ID;
    playlist.Title = playlist.SortTitle = "Evening";
    const long long evening = db->AddFolder(&playlist, nullptr, true);
    ASSERT_GT(evening, 0);
    db->AddFileToFolder(file, evening);
    const std::string linked = "SELECT COUNT(*) FROM FilesToFolders WHERE FileID=" + std::to_string(file);
    const auto criteriaLinks = [&] {
        return Number(main, linked + " AND FolderID IN (SELECT ID FROM Folders WHERE Type=31 AND Subtype=8)");
    };
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            return criteriaLinks() > 0 && Number(helper, "SELECT COUNT(*) FROM ItemsToProcess") == 0 &&
                   Number(helper, "SELECT COUNT(*) FROM CriteriaItemsToProcess") == 0;
        },
        60000))
        << "criteria folders " << criteriaLinks();
    CDBHelper::GetDB(false)->AddUpdateID(evening);
    CThreadWatchMutex::TriggerMutex(CThreadWatchMutex::kDesktopLibraryChanged);
    std::string eveningObject;
    db->GetFolderObjectID(evening, eveningObject);
    ASSERT_TRUE(ProcessEventsUntil([&] { return AnnouncedAsUpdated(dumper.Output(), 0, eveningObject); }, 60000))
        << dumper.Output();
    const size_t before = dumper.Output().size();
    // Every folder listing the file, as the server names it.
    std::vector<std::string> listing;
    std::vector<long long> listingIDs;
    {
        tsm::db::Statement folders(
            main, ("SELECT FolderID FROM FilesToFolders WHERE FileID=" + std::to_string(file)).c_str());
        while (folders.StepRow()) {
            std::string objectID;
            db->GetFolderObjectID(folders.Int64(0), objectID);
            listing.push_back(objectID);
            listingIDs.push_back(folders.Int64(0));
        }
    }
    ASSERT_GE(listing.size(), 3u) << "the disk folder, the playlist and criteria folders";

    // File Properties of the file's row in the watched folder: a new title, OK.
    ASSERT_TRUE(ProcessEventsUntil([&] { return list->Model()->FindFileRow(file) >= 0; }, 60000));
    list->setFocus();
    list->selectRow(list->Model()->FindFileRow(file));
    {
        ModalScript script({[](QWidget* dialog) {
            auto* properties = static_cast<CDlgFile*>(dialog);
            properties->GeneralPage()->TitleEdit()->Edit()->setText("Harbour at night");
            properties->Buttons()->button(QDialogButtonBox::Ok)->click();
        }});
        frame->Router().Run(CommandId::kProperties);
        ASSERT_TRUE(script.Done());
    }
    ASSERT_EQ(Text(main, "SELECT Title FROM Files WHERE ID=" + std::to_string(file)), "Harbour at night");
    // A criteria group folder may be made again under a new id meanwhile: the one
    // gone lists nothing any more, and its parent, whose listing changed, is what a
    // renderer must hear of.
    const auto heard = [&](const std::string& output, size_t at) {
        if (AnnouncedAsUpdated(output, before, listing[at])) return true;
        const std::string id = std::to_string(listingIDs[at]);
        if (Number(main, "SELECT COUNT(*) FROM Folders WHERE ID=" + id) != 0) return false;
        const std::string& objectID = listing[at];
        const size_t type = objectID.rfind('I');
        const size_t own = type == std::string::npos || type == 0 ? std::string::npos : objectID.rfind('I', type - 1);
        return own != std::string::npos && AnnouncedAsUpdated(output, before, objectID.substr(0, own));
    };
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            const std::string output = dumper.Output();
            for (size_t at = 0; at < listing.size(); ++at)
                if (!heard(output, at)) return false;
            return true;
        },
        60000))
        << "not announced:" <<
        [&] {
            std::string missing;
            for (size_t at = 0; at < listing.size(); ++at) {
                if (heard(dumper.Output(), at)) continue;
                const std::string id = std::to_string(listingIDs[at]);
                missing += " " + listing[at] + " (folder rows " +
                           std::to_string(Number(main, "SELECT COUNT(*) FROM Folders WHERE ID=" + id)) +
                           ", listing the file " + std::to_string(Number(main, linked + " AND FolderID=" + id)) + ")";
            }
            return missing;
        }()
        << "\n"
        << dumper.Output().substr(before);

    server->Signal(SIGINT);
    EXPECT_EQ(server->Wait(60000), 0) << server->Output();
}

}  // namespace
}  // namespace tsm::test
