// File Properties from the real main window (offscreen, in a network namespace of
// the test's own): Properties on a file row, the title edited and a genre added
// through Add Metadata, ">" with Save and Proceed, OK; the library rows, the
// focused row and the repopulated list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "LibraryRows.h"
#include "WelcomeDecliner.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Dialogs/DlgDynamicCriteriaAdd.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Properties/DlgFile.h"
#include "desktop/Properties/DlgFilePPGeneral.h"
#include "desktop/Widgets/MyBrowseEdit.h"
#include "platform/runtime/Log.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

using tsm::test::ScriptedDialogService;

using tsm::test::MakeClip;
using tsm::test::Number;
using tsm::test::Text;

TEST(FilePropertiesEndToEnd, PropertiesEditWalkAndOKFromTheMainWindow) {
    // The program's pieces reach the network: only ever inside the test's own.
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::test::EnsureApplication();
    QSettings("Quendral", "Tesmarin Media").clear();
    ScriptedDialogService* dialogs = &ScriptedDialogService::Install();
    tsm::test::TempDir media;
    const std::string folderPath = media.Path() + "clips";
    std::filesystem::create_directories(folderPath);
    ASSERT_TRUE(MakeClip(folderPath + "/a-beach.mkv", "testsrc=size=160x120:rate=10"));
    ASSERT_TRUE(MakeClip(folderPath + "/b-harbour.mkv", "color=c=red:size=160x120:rate=10"));

    // The library first, so the tree shows its folder from the start.
    CDB* db = CDB::GetDB(false);
    sqlite3* main = db->GetConnection();
    std::unique_ptr<CDBItemFolder> root;
    ASSERT_TRUE(db->GetRootFolder(root) && root);
    const long long folder = db->InsertFolder(30, root->ID, 0, 19, true, "Clips", "", 0, 0, 0, "");
    long long ids[2] = {};
    for (int i = 0; i < 2; ++i) {
        int type = 0;
        long long duration = 0;
        ids[i] = db->AddFile(folderPath + (i == 0 ? "/a-beach.mkv" : "/b-harbour.mkv"), folder, nullptr, nullptr, type,
                             duration, CDBUpdateFolderSettings());
        ASSERT_GT(ids[i], 0);
    }

    tsm::log::Capture log;
    // A fresh data folder is a first run: its welcome dialog is declined.
    tsm::test::WelcomeDecliner welcome;
    CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = CMainFrame::Of(app);
    CTesmarinMediaTreeView* tree = frame->TreeView();
    CTesmarinMediaView* list = frame->MediaView();
    ASSERT_TRUE(tree && list);
    tree->SelectFolder(folder);
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return list->Model()->rowCount() == 2; }, 60000));
    const int first = list->Model()->FindFileRow(ids[0]);
    list->selectionModel()->setCurrentIndex(list->Model()->index(first, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    dialogs->answers = {101};  // Save and Proceed
    {
        tsm::test::ModalScript script({
            [](QWidget* modal) {
                auto* dialog = qobject_cast<CDlgFile*>(modal);
                ASSERT_NE(dialog, nullptr);
                CDlgFilePPGeneral* page = dialog->GeneralPage();
                page->TitleEdit()->Edit()->setText("Beach at Dawn");
                page->TypeCombo()->setCurrentIndex(5);  // Genre
                // Add opens its own modal dialog: clicked once this step has returned.
                QTimer::singleShot(0, page, [page] { page->OnAddMetadata(); });
            },
            [](QWidget* modal) {
                auto* add = qobject_cast<CDlgDynamicCriteriaAdd*>(modal);
                ASSERT_NE(add, nullptr);
                QTest::keyClicks(add->TitleEdit(), "Ambient");
                ASSERT_TRUE(add->OnOK());
                add->done(CDlgDynamicCriteriaAdd::IDOK);
            },
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<CDlgFile*>(modal);
                ASSERT_NE(dialog, nullptr);
                dialog->NextButton()->click();
                EXPECT_EQ(dialog->Presenter().File()->ID, ids[1]);
                // The list's focused row follows the walk.
                EXPECT_EQ(list->currentIndex().row(), list->Model()->FindFileRow(ids[1]));
                tsm::test::PressOK(modal);
            },
        });
        list->OnProperties();
        EXPECT_TRUE(script.Done());
    }
    const std::string row = " FROM Files WHERE ID=" + std::to_string(ids[0]);
    EXPECT_EQ(Text(main, "SELECT Title" + row), "Beach at Dawn");
    const long long genre = Number(main, "SELECT ID FROM Metadata WHERE DataType=3 AND Data='Ambient'");
    EXPECT_GT(genre, 0);
    EXPECT_EQ(Number(main, "SELECT COUNT(*) FROM MetadataToFiles WHERE DataID=" + std::to_string(genre) +
                               " AND FileID=" + std::to_string(ids[0])),
              1);
    EXPECT_EQ(dialogs->asked,
              std::vector<std::string>{"The file properties have been changed. Would you like to save or discard the "
                                       "changes?"});
    // The list was filled again from the library: the row shows the stored title.
    const int shown = list->Model()->FindFileRow(ids[0]);
    ASSERT_GE(shown, 0);
    EXPECT_EQ(list->Model()->Record(shown)->File()->Title, "Beach at Dawn");
    app.StopAll();
    EXPECT_EQ(app.ExitInstance(), 0);
    CDialogService::Install(nullptr);
}

}  // namespace
