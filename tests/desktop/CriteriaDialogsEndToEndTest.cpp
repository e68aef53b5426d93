// The new dialogs through the running program, down to the library rows and the
// media list: two clips added one by one with Add > File to a new playlist, then a
// dynamic file list of the videos of one genre, which the list view shows with
// exactly that clip. Every step through the tree's own commands in the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "LibraryRows.h"
#include "ProgramEndToEnd.h"
#include "WelcomeDecliner.h"
#include "core/Database/Helper/DBHelper.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Dialogs/DlgDynamicList.h"
#include "desktop/Dialogs/DlgPlaylist.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/FolderTreeItem.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "platform/runtime/Log.h"
#include "support/NetNamespace.h"

namespace {

using tsm::test::ProcessEventsUntil;

using tsm::test::Number;

bool MakeGenreClip(const std::string& path, const char* genre) {
    const tsm::test::ProcessResult made = tsm::test::RunProcess(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1",
         "-pix_fmt", "yuv420p", "-metadata", std::string("genre=") + genre, "-y", path},
        60000);
    return made.exitCode == 0 && std::filesystem::exists(path);
}

void Choose(QComboBox* combo, qlonglong code) {
    const int index = combo->findData(code);
    ASSERT_GE(index, 0) << code;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    QCoreApplication::processEvents();
}

using CriteriaDialogsEndToEnd = tsm::test::ProgramEndToEnd;

TEST_F(CriteriaDialogsEndToEnd, AddFileThenADynamicListOfOneGenre) {
    const std::string drama = media.Path() + "/storm.mp4";
    const std::string comedy = media.Path() + "/picnic.mp4";
    ASSERT_TRUE(MakeGenreClip(drama, "Drama"));
    ASSERT_TRUE(MakeGenreClip(comedy, "Comedy"));

    tsm::log::Capture log;
    // A fresh data folder is a first run: its welcome dialog is declined.
    tsm::test::WelcomeDecliner welcome;
    CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false});
    ASSERT_TRUE(app.InitInstance());
    CDB* db = CDB::GetDB(false);
    sqlite3* main = db->GetConnection();
    std::unique_ptr<CDBItemFolder> root;
    ASSERT_TRUE(db->GetRootFolder(root) && root);
    CMainFrame* frame = CMainFrame::Of(app);
    // Add > Playlist "Clips" on the root, then Add > File on it twice: each clip
    // linked to the selected folder and analysed.
    frame->TreeView()->SelectFolder(root->ID);
    {
        tsm::test::ModalScript script({[](QWidget* modal) {
            auto* dialog = qobject_cast<CDlgPlaylist*>(modal);
            ASSERT_TRUE(dialog);
            dialog->TitleEdit()->setText("Clips");
            emit dialog->TitleEdit()->textEdited(dialog->TitleEdit()->text());
            tsm::test::PressOK(modal);
        }});
        frame->Router().Run(CommandId::kAddPlaylist);
        ASSERT_TRUE(script.Done());
    }
    const long long clipsFolder = Number(main, "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Title='Clips'");
    ASSERT_GT(clipsFolder, 0);
    for (const std::string& clip : {drama, comedy}) {
        frame->TreeView()->SelectFolder(clipsFolder);
        dialogs->chosen = {clip};
        tsm::test::ModalScript script({tsm::test::PressOK});
        frame->Router().Run(CommandId::kAddFile);
        ASSERT_TRUE(script.Done()) << clip;
        EXPECT_GT(db->GetFileID(clip), 0) << clip;
    }
    const std::string linked = "SELECT COUNT(*) FROM Files JOIN FilesToFolders ON FileID=Files.ID WHERE FolderID=" +
                               std::to_string(clipsFolder);
    sqlite3* helper = CDBHelper::GetDB(false)->GetConnection();
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            return Number(main, linked + " AND Duration > 0") == 2 &&
                   Number(helper, "SELECT COUNT(*) FROM ItemsToProcess") == 0;
        },
        60000))
        << Number(main, linked) << " linked";
    const long long dramaID = db->GetFileID(drama);
    ASSERT_GT(dramaID, 0);

    // The tree's Add > Dynamic Playlist on the root, "Dynamic File List" chosen: Type
    // is Video And Genre is Drama.
    CTesmarinMediaTreeView* tree = CMainFrame::Of(app)->TreeView();
    tree->SelectFolder(root->ID);
    dialogs->answers = {102};
    tsm::test::ModalScript script({[](QWidget* modal) {
        auto* dialog = qobject_cast<CDlgDynamicList*>(modal);
        ASSERT_TRUE(dialog);
        Choose(dialog->Rows()[0].field, 1);
        Choose(dialog->Rows()[0].values, 11);
        dialog->Rows()[0].plus->click();
        QCoreApplication::processEvents();
        Choose(dialog->Rows()[1].field, 3);
        dialog->Rows()[1].text->setText("Drama");
        dialog->TitleEdit()->setText("Dramas");
        emit dialog->TitleEdit()->textEdited(dialog->TitleEdit()->text());
        tsm::test::PressOK(modal);
    }});
    CMainFrame::Of(app)->TreeCommands()->OnAddDynamicPlaylist();
    ASSERT_TRUE(script.Done());
    const long long list = Number(main, "SELECT ID FROM Folders WHERE Title='Dramas'");
    ASSERT_GT(list, 0);
    const std::string row = " FROM Folders WHERE ID=" + std::to_string(list);
    EXPECT_EQ(Number(main, "SELECT Type * 10 + Subtype" + row), 316);
    EXPECT_EQ(Number(main, "SELECT ParentID" + row), root->ID);
    EXPECT_EQ(Number(main, "SELECT COUNT(*) FROM Criteria WHERE ParentID=0 AND FolderID=" + std::to_string(list)), 2);

    // The tree holds it; selected, the media list shows exactly the drama.
    ASSERT_TRUE(tree->FindItem(list));
    tree->SelectFolder(list);
    CMediaListModel* shown = CMainFrame::Of(app)->MediaView()->Model();
    EXPECT_TRUE(ProcessEventsUntil([&] { return shown->FindFileRow(dramaID) >= 0; }, 60000));
    EXPECT_EQ(shown->rowCount(), 1);
    EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace
