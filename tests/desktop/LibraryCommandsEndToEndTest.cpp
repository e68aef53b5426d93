// The tree's disk-folder commands through the running program and its library
// threads: a folder of two disk paths walked by one adding and one counting walk,
// both paths' clips in the library and the count stored; then Properties from the
// tree with new extensions, whose reload question's first link starts the update.
// And the sub-folders a scan of a folder added with Add > Disk Folder finds show
// in the tree as soon as they are stored; a thumbnail size set in the options makes
// the next scan's thumbnails at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "LibraryRows.h"
#include "ProgramEndToEnd.h"
#include "WelcomeDecliner.h"
#include "core/Records/DBFuncsExtensions.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Dialogs/DlgDiskFolder.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Options/OptionsPage.h"
#include "desktop/Options/OptionsPageMask.h"
#include "desktop/Options/PSOptions.h"
#include "platform/runtime/Log.h"
#include "support/NetNamespace.h"

namespace {

using tsm::test::ProcessEventsUntil;

using tsm::test::Number;

constexpr const char* kLibraryCommandsClipSource = "testsrc=size=96x64:rate=5";
using tsm::test::MakeClip;

// The running program on a fresh data folder (a first run: its welcome dialog is declined).
class LibraryCommandsEndToEnd : public tsm::test::ProgramEndToEnd {
protected:
    void TearDown() override {
        if (app) {
            app->StopAll();
            EXPECT_EQ(app->ExitInstance(), 0);
        }
        ProgramEndToEnd::TearDown();
    }
    // The program's window, or null when it did not start.
    CMainFrame* Start() {
        welcome = std::make_unique<tsm::test::WelcomeDecliner>();
        app = std::make_unique<CTesmarinMediaApp>(CMainFrame::Factory(),
                                                  CTesmarinMediaApp::Environment{.configureLogging = false});
        return app->InitInstance() ? CMainFrame::Of(*app) : nullptr;
    }
    // Add > Disk Folder under the library's root, the chooser giving `path` and the dialog
    // taken as it comes; false when no dialog came.
    bool AddDiskFolder(CMainFrame& frame, const std::string& path) {
        frame.TreeView()->SelectFolder(frame.TreeView()->Model()->Root()->ID());
        dialogs->chosen = {path};
        tsm::test::ModalScript script({tsm::test::PressOK});
        frame.Router().Run(CommandId::kAddDiskFolder);
        return script.Done();
    }

    std::unique_ptr<tsm::test::WelcomeDecliner> welcome;
    std::unique_ptr<CTesmarinMediaApp> app;
};

TEST_F(LibraryCommandsEndToEnd, TwoPathsWalkedAndCountedThenReloadedFromProperties) {
    const std::string a = media.Path() + "/a", b = media.Path() + "/b";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    ASSERT_TRUE(MakeClip(a + "/one.mp4", kLibraryCommandsClipSource));
    ASSERT_TRUE(MakeClip(b + "/two.mp4", kLibraryCommandsClipSource));
    ASSERT_TRUE(MakeClip(b + "/three.mp4", kLibraryCommandsClipSource));

    tsm::log::Capture log;
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    CTesmarinMediaTreeView* tree = frame->TreeView();
    sqlite3* main = CDB::GetDB(false)->GetConnection();
    const long long root = tree->Model()->Root()->ID();

    // The menu's command: the chooser gives the first path, "+" the second.
    tree->SelectFolder(root);
    dialogs->chosen = {a, b};
    {
        tsm::test::ModalScript script({[](QWidget* dialog) {
            auto* disk = static_cast<CDlgDiskFolder*>(dialog);
            disk->AddFolderButton()->click();
            const QString videos = QString::fromStdString(CDBFuncsExtensions::s_VideoExtensions);
            disk->ExtensionsEdit()->setText(videos);
            emit disk->ExtensionsEdit()->textEdited(videos);
            tsm::test::PressOK(dialog);
        }});
        frame->Router().Run(CommandId::kAddDiskFolder);
        ASSERT_TRUE(script.Done());
    }
    CDBItemFolder folder;
    folder.ID = Number(main, "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Path='" + a + "|" + b + "'");
    ASSERT_GT(folder.ID, 0);
    const std::string id = std::to_string(folder.ID);
    // Selected while it is still empty: the status bar's counts follow the files as the walk adds them.
    tree->SelectFolder(folder.ID);
    QLabel* counts = frame->findChild<QLabel*>("pane105");
    ASSERT_NE(counts, nullptr);
    const std::string linked = "SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + id;
    // The counting walk counts both paths (its total goes to the folder's processing row).
    const auto counted = [&](const std::string& path) {
        std::string last;
        for (const auto& entry : log.Records())
            if (entry.message.find("(m: 0, c: 1): " + path) != std::string::npos &&
                entry.message.rfind("Counted ", 0) == 0)
                last = entry.message;
        return last;
    };
    const bool walked = ProcessEventsUntil([&] { return Number(main, linked) == 3 && !counted(b).empty(); }, 60000);
    EXPECT_TRUE(walked) << Number(main, linked) << " linked";
    EXPECT_EQ(counted(a), "Counted 1 items (m: 0, c: 1): " + a);
    EXPECT_EQ(counted(b), "Counted 3 items (m: 0, c: 1): " + b);
    EXPECT_EQ(log.Count(400, "Before add (m: 0, c: 0): " + a), 1) << "one adding walk";
    EXPECT_EQ(log.Count(400, "Before add (m: 0, c: 1): " + a), 1) << "one counting walk";
    EXPECT_EQ(Number(main, "SELECT COUNT(*) FROM Files WHERE Path LIKE '" + a + "/%'"), 1);
    EXPECT_EQ(Number(main, "SELECT COUNT(*) FROM Files WHERE Path LIKE '" + b + "/%'"), 2);
    ASSERT_NE(tree->FindItem(folder.ID), nullptr);
    EXPECT_TRUE(ProcessEventsUntil([&] { return counts->text() == "Files: <b>3</b>"; }, 60000))
        << counts->text().toStdString();

    // Properties from the tree: new extensions, and "Update folder now" starts the update walk.
    tree->SelectFolder(folder.ID);
    frame->show();
    QApplication::setActiveWindow(frame);
    tree->setFocus();
    dialogs->answers = {101};
    {
        tsm::test::ModalScript script({[](QWidget* dialog) {
            auto* disk = static_cast<CDlgDiskFolder*>(dialog);
            const QString fewer = QString::fromStdString(CDBFuncsExtensions::s_AudioExtensions);
            disk->ExtensionsEdit()->setText(fewer);
            emit disk->ExtensionsEdit()->textEdited(fewer);
            tsm::test::PressOK(dialog);
        }});
        frame->Router().Run(CommandId::kProperties);
        EXPECT_TRUE(script.Done());
    }
    ASSERT_FALSE(dialogs->asked.empty());
    EXPECT_EQ(dialogs->asked.back(),
              "You have changed file extensions for the folder, would you like to reload it from disk now?");
    // The update takes the clips, no longer of the folder's kinds, out of it.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Number(main, linked) == 0; }, 60000));
}

TEST_F(LibraryCommandsEndToEnd, SubfoldersAScanFindsReachTheTreeAsSoonAsTheyAreStored) {
    const std::string trips = media.Path() + "/Trips";
    std::filesystem::create_directories(trips + "/Coast");
    std::filesystem::create_directories(trips + "/Hills");
    ASSERT_TRUE(MakeClip(trips + "/Coast/waves.mp4", kLibraryCommandsClipSource));
    ASSERT_TRUE(MakeClip(trips + "/Hills/path.mp4", kLibraryCommandsClipSource));

    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    CTesmarinMediaTreeView* tree = frame->TreeView();
    sqlite3* main = CDB::GetDB(false)->GetConnection();
    ASSERT_TRUE(AddDiskFolder(*frame, trips));
    const long long folder = Number(main, "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Path='" + trips + "'");
    ASSERT_GT(folder, 0);
    ASSERT_NE(tree->FindItem(folder), nullptr);
    const std::string below = "SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(folder);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Number(main, below) == 2; }, 90000)) << Number(main, below);
    const auto shown = [&] {
        const CFolderTreeItem* node = tree->FindItem(folder);
        return node ? node->children.size() : 0u;
    };
    EXPECT_TRUE(ProcessEventsUntil([&] { return shown() == 2; }, 60000)) << shown() << " sub-folders in the tree";
}

// A thumbnail size changed on the Advanced page applies to the pictures the program's
// own scanning makes next, without a restart: a wide picture scanned before the change
// is 160 pixels wide, one scanned after it 320.
TEST_F(LibraryCommandsEndToEnd, AThumbnailSizeFromTheOptionsAppliesToTheNextScanAtOnce) {
    const std::string before = media.Path() + "/before", after = media.Path() + "/after";
    for (const std::string& folder : {before, after}) {
        std::filesystem::create_directories(folder);
        QImage wide(800, 400, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        ASSERT_TRUE(wide.save(QString::fromStdString(folder + "/wide.png")));
    }

    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    sqlite3* main = CDB::GetDB(false)->GetConnection();
    // The width of the picture's thumbnail in the library, 0 while it has none.
    const auto thumbnailWidth = [&](const std::string& folder) {
        const std::string sql =
            "SELECT t.Data FROM Thumbnails t JOIN Files f ON f.ThumbnailID=t.ID WHERE f.Path='" + folder + "/wide.png'";
        sqlite3_stmt* read = nullptr;
        int width = 0;
        if (sqlite3_prepare_v2(main, sql.c_str(), -1, &read, nullptr) == SQLITE_OK && sqlite3_step(read) == SQLITE_ROW)
            width =
                QImage::fromData(static_cast<const uchar*>(sqlite3_column_blob(read, 0)), sqlite3_column_bytes(read, 0))
                    .width();
        sqlite3_finalize(read);
        return width;
    };

    ASSERT_TRUE(AddDiskFolder(*frame, before));
    ASSERT_TRUE(ProcessEventsUntil([&] { return thumbnailWidth(before) > 0; }, 90000));
    EXPECT_EQ(thumbnailWidth(before), 160);

    {
        tsm::test::ModalScript options({[](QWidget* modal) {
            auto* sheet = qobject_cast<CPSOptions*>(modal);
            ASSERT_TRUE(sheet);
            for (int i = 0; i < sheet->PageCount(); ++i)
                if (sheet->PageKind(i) == tsm::options::OptionsPage::Advanced) {
                    ASSERT_TRUE(sheet->SelectPage(i));
                    sheet->Page(i)->findChild<QLineEdit*>("1000")->setText("320");
                }
            tsm::test::PressOK(sheet);
        }});
        frame->Router().Run(CommandId::kOptions);
        ASSERT_TRUE(options.Done());
    }
    ASSERT_TRUE(AddDiskFolder(*frame, after));
    ASSERT_TRUE(ProcessEventsUntil([&] { return thumbnailWidth(after) > 0; }, 90000));
    EXPECT_EQ(thumbnailWidth(after), 320);
}

}  // namespace
