// The folder dialogs through the running program, down to the library rows: a
// disk folder added with its cover and its update tasks chosen first, then
// scanned; two new playlists under one parent; a playlist's new rating given to
// its files after the question whether it goes below; and the disk folder's
// extensions changed in Properties and reloaded on request. Every step through
// the tree's commands in the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "LibraryRows.h"
#include "ProgramEndToEnd.h"
#include "WelcomeDecliner.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Records/DBFuncsExtensions.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/DlgDiskFolder.h"
#include "desktop/Dialogs/DlgPlaylist.h"
#include "desktop/Dialogs/DlgUpdateFolder.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Widgets/AlphaPic.h"
#include "platform/runtime/Log.h"
#include "support/NetNamespace.h"

namespace {

using tsm::test::ProcessEventsUntil;
using tsm::test::ScriptedDialogService;

using tsm::test::MakeClip;
using tsm::test::Number;
using tsm::test::Text;

using FolderDialogsEndToEnd = tsm::test::ProgramEndToEnd;

// The parts build on each other within one running program: the scan supplies the clips that the
// playlist receives later, and the last part edits the folder added in the first. A failed step
// near the top therefore ends the test with an ASSERT.
TEST_F(FolderDialogsEndToEnd, DiskFolderAndPlaylistsThroughTheirDialogs) {
    const std::string folder = media.Path() + "/Holiday Clips";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(MakeClip(folder + "/beach.mp4", "testsrc=size=160x120:rate=10"));
    ASSERT_TRUE(MakeClip(folder + "/harbour.mp4", "color=c=red:size=160x120:rate=10"));
    // The stream is a temporary, closed at the end of this statement, so the picture is complete
    // on disk before the dialog looks for a cover.
    std::ofstream(folder + "/folder.jpg", std::ios::binary) << tsm::test::PictureBytes(Qt::darkBlue, "JPG");

    // Created before the program, so that it is still there when the program object is destroyed.
    // The records are read near the end, to find the update walk.
    tsm::log::Capture log;
    CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false});
    tsm::test::WelcomeDecliner welcomes;
    ASSERT_TRUE(app.InitInstance());
    // The welcome may still be outstanding when InitInstance returns, so the events run until it
    // has been declined. It would otherwise get in the way of the dialogs scripted below.
    ASSERT_TRUE(ProcessEventsUntil([&] { return welcomes.declined == 1; }, 60000));
    CDB* db = CDB::GetDB(false);
    sqlite3* main = db->GetConnection();
    std::unique_ptr<CDBItemFolder> root;
    ASSERT_TRUE(db->GetRootFolder(root) && root);
    CMainFrame* frame = CMainFrame::Of(app);
    CTesmarinMediaTreeView* tree = frame->TreeView();
    // The new folder goes below the selected one, so the root has to be selected before the
    // command runs.
    tree->SelectFolder(root->ID);
    frame->show();
    QApplication::setActiveWindow(frame);
    tree->setFocus();

    // Add > Disk Folder: the chooser's folder with its name and cover; the tasks
    // chosen before the scan, thumbnails off.
    dialogs->chosen = {folder};
    long long folderID = 0;
    {
        // Has to exist before the command runs, because Run comes back after the modal dialogs
        // have closed. The steps are taken in the order in which the dialogs open, and each casts
        // to the type it expects, so their order must match.
        tsm::test::ModalScript script({
            [](QWidget* dialog) {
                auto* disk = static_cast<CDlgDiskFolder*>(dialog);
                EXPECT_EQ(disk->TitleEdit()->text(), "Holiday Clips");
                EXPECT_FALSE(disk->Header()->Picture()->IsResourceImage()) << "the folder's cover";
                // Ticking this box is what brings up the update tasks after OK. Without it the
                // second step would have no dialog.
                disk->ConfigureBox()->click();
                tsm::test::PressOK(dialog);
            },
            [](QWidget* dialog) {
                auto* tasks = static_cast<CDlgUpdateFolder*>(dialog);
                // The thumbnail box starts ticked, so one click turns thumbnails off.
                tasks->Box(CUpdateFolderPresenter::kCreateThumbnails)->click();
                tsm::test::PressOK(dialog);
            },
        });
        frame->Router().Run(CommandId::kAddDiskFolder);
        EXPECT_TRUE(script.Done()) << "Update Folder Settings was opened";
    }
    // MAX over no rows is NULL. IFNULL turns that into 0, so a folder that was not stored fails
    // the check on the next line.
    folderID = Number(main, "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Type=32 AND Path='" + folder + "'");
    ASSERT_GT(folderID, 0);
    EXPECT_NE(tree->FindItem(folderID), nullptr) << "the tree shows the new folder";
    const std::string row = "FROM Folders WHERE ID=" + std::to_string(folderID);
    EXPECT_EQ(Number(main, "SELECT Type " + row), 32);
    EXPECT_EQ(Number(main, "SELECT Subtype " + row), 4);
    EXPECT_EQ(Text(main, "SELECT Path " + row), folder);
    EXPECT_EQ(Text(main, "SELECT FileExtensions " + row), CDBFuncsExtensions::s_VideoExtensions +
                                                              CDBFuncsExtensions::s_ImageExtensions +
                                                              CDBFuncsExtensions::s_AudioExtensions);
    const long long cover = Number(main, "SELECT ThumbnailID " + row);
    // Origin 1 marks the picture taken over from the dialog.
    EXPECT_EQ(Number(main, "SELECT Origin FROM Thumbnails WHERE ID=" + std::to_string(cover)), 1);

    // The scan: both clips stored and linked, analysed without thumbnails.
    const std::string linked =
        "SELECT COUNT(*) FROM Files JOIN FilesToFolders ON FileID=Files.ID WHERE FolderID=" + std::to_string(folderID);
    sqlite3* helper = CDBHelper::GetDB(false)->GetConnection();
    // An empty queue alone proves little, since it may also be empty before the scan has begun.
    // The wait therefore asks for both clips to be linked and to have a duration as well. The
    // result is kept, so that a timeout can report how far the scan came.
    const bool scanned = ProcessEventsUntil(
        [&] {
            return Number(main, linked) == 2 && Number(main, linked + " AND Duration > 0") == 2 &&
                   Number(helper, "SELECT COUNT(*) FROM ItemsToProcess") == 0;
        },
        90000);
    EXPECT_TRUE(scanned) << Number(main, linked) << " linked, " << Number(main, linked + " AND Duration > 0")
                         << " analysed";
    // Checked after the wait, when the queue is empty and no analysis is left that could still add
    // a thumbnail.
    EXPECT_EQ(Number(main, linked + " AND ThumbnailID > 0"), 0) << "thumbnails were switched off";
    std::list<long long> clips;
    db->GetFolderFileIDs(folderID, clips);
    EXPECT_EQ(clips.size(), 2u);

    // Add > Playlist twice under one parent.
    dialogs->answers = {101};
    long long first = 0, second = 0;
    {
        tsm::test::ModalScript script({tsm::test::PressOK, tsm::test::PressOK});
        tree->SelectFolder(root->ID);
        frame->Router().Run(CommandId::kAddPlaylist);
        // The root is selected again because both playlists need the same parent. Elsewhere in the
        // tree the name would not collide, and the second title would stay as it is.
        tree->SelectFolder(root->ID);
        frame->Router().Run(CommandId::kAddPlaylist);
    }
    const std::string playlists = "FROM Folders WHERE Type=30 AND ParentID=" + std::to_string(root->ID);
    first = Number(main, "SELECT IFNULL(MIN(ID), 0) " + playlists + " AND Title='<Untitled>'");
    second = Number(main, "SELECT IFNULL(MIN(ID), 0) " + playlists + " AND Title='<Untitled> (2)'");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(Text(main, "SELECT Title FROM Folders WHERE ID=" + std::to_string(first)), "<Untitled>");
    EXPECT_EQ(Text(main, "SELECT Title FROM Folders WHERE ID=" + std::to_string(second)), "<Untitled> (2)");
    EXPECT_EQ(Number(main, "SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(root->ID) +
                               " AND Type=30 AND Title LIKE '<Untitled>%'"),
              2);

    // A playlist's new rating reaches its files.
    for (long long file : clips) db->AddFileToFolder(file, first);
    // Properties goes to the tree while it has the focus.
    auto properties = [&](long long folder) {
        tree->SelectFolder(folder);
        QApplication::setActiveWindow(frame);
        tree->setFocus();
        // An ASSERT inside a lambda leaves the lambda alone, not the test. If the focus does not
        // arrive, the command is not run, no dialog opens, and the check of script.Done() after
        // the call reports it.
        ASSERT_TRUE(ProcessEventsUntil([&] { return tree->hasFocus(); }, 60000));
        frame->Router().Run(CommandId::kProperties);
    };
    dialogs->answers = {101};  // "Apply MPAA Rating Recursively"
    {
        tsm::test::ModalScript script({[](QWidget* dialog) {
            auto* edit = static_cast<CDlgPlaylist*>(dialog);
            edit->RatingCombo()->setCurrentIndex(4);
            // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the
            // signal is raised by hand. The dialog would otherwise not learn of the new rating.
            emit edit->RatingCombo()->activated(4);
            tsm::test::PressOK(dialog);
        }});
        properties(first);
        EXPECT_TRUE(script.Done());
    }
    ASSERT_FALSE(dialogs->specs.empty());
    EXPECT_EQ(dialogs->specs.back().buttons.size(), 2u) << "the question whether the rating goes below";
    EXPECT_EQ(Number(main, "SELECT Parental FROM Folders WHERE ID=" + std::to_string(first)), 4);
    const std::string inPlaylist =
        "SELECT COUNT(*) FROM Files JOIN FilesToFolders ON FileID=Files.ID WHERE FolderID=" + std::to_string(first);
    // Guards the next comparison, which would also hold as 0 == 0 if the playlist had no files.
    EXPECT_GT(Number(main, inPlaylist), 0);
    EXPECT_EQ(Number(main, inPlaylist + " AND Parental=4"), Number(main, inPlaylist));

    // Properties: the video entries taken out of the extensions (the kind boxes are
    // disabled for a stored folder), the reload question, and link 101 starts the update.
    dialogs->answers = {101};
    {
        tsm::test::ModalScript script({[](QWidget* dialog) {
            auto* disk = static_cast<CDlgDiskFolder*>(dialog);
            EXPECT_FALSE(disk->KindBox(CDiskFolderPresenter::kVideo)->isEnabled());
            const QString withoutVideo =
                QString::fromStdString(CDBFuncsExtensions::s_ImageExtensions + CDBFuncsExtensions::s_AudioExtensions);
            disk->ExtensionsEdit()->setText(withoutVideo);
            // setText does not send textEdited, which Qt keeps for typing, so the signal is raised
            // by hand here too.
            emit disk->ExtensionsEdit()->textEdited(withoutVideo);
            tsm::test::PressOK(dialog);
        }});
        properties(folderID);
        EXPECT_TRUE(script.Done());
    }
    ASSERT_FALSE(dialogs->asked.empty());
    EXPECT_EQ(dialogs->asked.back(),
              "You have changed file extensions for the folder, would you like to reload it from disk now?");
    EXPECT_EQ(Text(main, "SELECT FileExtensions " + row),
              CDBFuncsExtensions::s_ImageExtensions + CDBFuncsExtensions::s_AudioExtensions);
    // Counts the log records that hold both the marker text and this folder's path, so that
    // records about other folders do not count. Each match adds a true, that is 1, to the sum.
    auto updateWalks = [&] {
        int walks = 0;
        for (const auto& entry : log.Records())
            walks += entry.message.find("Before add (m: 1") != std::string::npos &&
                     entry.message.find(folder) != std::string::npos;
        return walks;
    };
    EXPECT_TRUE(ProcessEventsUntil([&] { return updateWalks() > 0; }, 60000)) << "the folder's update walk";
    // The reload takes the clips, no longer of the folder's kinds, out of it.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Number(main, linked) == 0; }, 60000));

    app.StopAll();
    EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace
