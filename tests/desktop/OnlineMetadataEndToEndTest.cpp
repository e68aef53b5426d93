// Online Metadata from the real main window (offscreen), with the fake online
// services and the program in the test's own network namespace: Properties on a
// video row, a search of the movie database, "Apply All and Save", and the Files
// row with its metadata rows holding the match.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "LibraryRows.h"
#include "ModalScript.h"
#include "WelcomeDecliner.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Properties/DlgFile.h"
#include "desktop/Properties/DlgFilePPOnlineMetadata.h"
#include "platform/os/DataFolder.h"
#include "support/FakeOnlineService.h"
#include "support/TempDir.h"

namespace {

// Registered while statics are initialised, so the environment is in place before gtest starts
// running tests. gtest owns the object and deletes it; the pointer exists only to give the
// registration an initialiser.
const auto* const kOnlineMetadataNetwork =
    ::testing::AddGlobalTestEnvironment(new tsm::test::PrivateNetworkEnvironment(__FILE__));

using tsm::test::MakeClip;
using tsm::test::Number;
using tsm::test::ScriptedDialogService;
using tsm::test::Text;

// Everything the program reads is prepared before InitInstance: the service's replies, the
// configuration file, the settings, and a database with one folder and one clip. After that the
// test acts through the window's views and checks the stored rows, then the list.
TEST(OnlineMetadataEndToEnd, SearchApplyAllAndSaveFromTheMainWindow) {
    TSM_REQUIRE_FAKE_SERVICE();
    tsm::test::FakeOnlineService service;
    ASSERT_TRUE(service.Started());
    // The poster's address is built from three parts: this base ending in /t/, the size
    // "original", and the movie's poster_path "/h.png". Together they give /t/original/h.png, the
    // path the picture is served under below.
    service.ReplyJson("/3/configuration", R"({"images":{"base_url":")" + service.Address() + R"(/t/"}})");
    service.ReplyJson("/3/search/movie", R"({"results":[{"id":603}],"total_results":1})");
    service.ReplyJson("/3/movie/603",
                      R"({"title":"The Harbour","release_date":"2004-09-21","vote_average":6.2,)"
                      R"("overview":"Boats at dusk.","poster_path":"/h.png","genres":[{"name":"Drama"}],)"
                      R"("casts":{"cast":[{"name":"Ann Lee"}],"crew":[{"name":"Bo Kim","job":"Director"}]},)"
                      R"("production_companies":[{"name":"Pier Films"}]})");
    service.ReplyBytes("/t/original/h.png", tsm::test::MakePng(6, 9));
    {
        // The inner block closes the stream, so the file is fully written before the application
        // starts.
        std::ofstream conf(tsm::os::GetDataFolder() + "TesmarinMedia.conf");
        conf << "[MovieDatabase]\nEnabled=1\nAddress=" << service.Address() << "\n";
    }

    tsm::test::EnsureApplication();
    QSettings("Quendral", "Tesmarin Media").clear();
    ScriptedDialogService* dialogs = &ScriptedDialogService::Install();
    tsm::test::TempDir media;
    // The name holds only "harbour", so the title "The Harbour" checked later has to come from the
    // match.
    const std::string path = media.Path() + "harbour.2004.720p.mkv";
    ASSERT_TRUE(MakeClip(path, "color=c=blue:size=160x120:rate=10"));
    CDB* db = CDB::GetDB(false);
    sqlite3* main = db->GetConnection();
    std::unique_ptr<CDBItemFolder> root;
    ASSERT_TRUE(db->GetRootFolder(root) && root);
    const long long folder = db->InsertFolder(30, root->ID, 0, 19, true, "Films", "", 0, 0, 0, "");
    int type = 0;
    long long duration = 0;
    const long long id = db->AddFile(path, folder, nullptr, nullptr, type, duration, CDBUpdateFolderSettings());
    ASSERT_GT(id, 0);
    CDBConfig::GetDB(false, false)->SetDefaultOnlineVideoEngine(2);

    tsm::test::WelcomeDecliner welcome;
    CTesmarinMediaApp app(CMainFrame::Factory());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = CMainFrame::Of(app);
    CTesmarinMediaTreeView* tree = frame->TreeView();
    CTesmarinMediaView* list = frame->MediaView();
    ASSERT_TRUE(tree && list);
    tree->SelectFolder(folder);
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return list->Model()->rowCount() == 1; }, 60000));
    // OnProperties takes no argument, so the row it works on has to be set in the view first.
    list->selectionModel()->setCurrentIndex(list->Model()->index(list->Model()->FindFileRow(id), 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    {
        // The script has to exist before OnProperties, which does not return while the dialog is
        // open. The script's timer fires inside the dialog's own event loop and runs this step
        // there.
        tsm::test::ModalScript script({[&](QWidget* modal) {
            auto* dialog = qobject_cast<CDlgFile*>(modal);
            ASSERT_NE(dialog, nullptr);
            CDlgFilePPOnlineMetadata* page = dialog->OnlinePage();
            dialog->Sheet()->setCurrentWidget(page);
            page->SearchButton()->click();
            // Applying uses what the search found, so it has to follow the click.
            page->OnApplyMenu(CDlgFilePPOnlineMetadata::kApplyAllAndSave);
            // Ends the dialog's loop, which lets OnProperties return to the test.
            modal->close();
        }});
        list->OnProperties();
        // Fails if no modal dialog came up, since the step would still be queued.
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(dialogs->asked, std::vector<std::string>{});
    EXPECT_EQ(service.Count("/3/search/movie"), 1);
    const std::string row = " FROM Files WHERE ID=" + std::to_string(id);
    EXPECT_EQ(Text(main, "SELECT Title" + row), "The Harbour");
    EXPECT_EQ(Text(main, "SELECT Description" + row), "Boats at dusk.");
    EXPECT_EQ(Number(main, "SELECT Year" + row), 2004);
    EXPECT_EQ(Number(main, "SELECT Month" + row), 9);
    // The service's 6.2 is stored as the whole number 6, and its date 2004-09-21 is split into the
    // year and month checked above.
    EXPECT_EQ(Number(main, "SELECT Rating" + row), 6);
    EXPECT_GT(Number(main, "SELECT ThumbnailID" + row), 0);
    // Sorting by DataType before Data fixes the order of the names: by name alone, Ann Lee would
    // come before Drama. An extra or doubled entry of these types would also change the joined
    // text.
    const std::string linked =
        "SELECT group_concat(Data, ',') FROM (SELECT Data FROM Metadata JOIN MetadataToFiles ON "
        "DataID=Metadata.ID WHERE DataType IN (3, 4, 5, 6, 15, 16) AND FileID=" +
        std::to_string(id) + " ORDER BY DataType, Data)";
    EXPECT_EQ(Text(main, linked), "Drama,Ann Lee,Bo Kim,Pier Films");
    // The list shows the stored title.
    const int shown = list->Model()->FindFileRow(id);
    // Stops the test before a negative row is used to fetch a record.
    ASSERT_GE(shown, 0);
    EXPECT_EQ(list->Model()->Record(shown)->File()->Title, "The Harbour");
    app.StopAll();
    EXPECT_EQ(app.ExitInstance(), 0);
    // Takes the scripted dialogs out again, so they don't stay installed for a later test in the
    // same process.
    CDialogService::Install(nullptr);
}

}  // namespace
