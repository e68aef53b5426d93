// The folder dialogs on a real library: the picture each stores (changed,
// removed, built-in, a new folder's cover kept after a reopen), the disk folder
// dialog's widgets with a scripted chooser, Help and F1, and the one-line editor's
// size, saved placement and answers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTextDocument>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "core/Records/DBFuncsExtensions.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/DiskFolderPresenter.h"
#include "desktop/Dialogs/DlgDiskFolder.h"
#include "desktop/Dialogs/DlgUpdateFolder.h"
#include "desktop/Dialogs/PatternEdit.h"
#include "desktop/Dialogs/PlaylistPresenter.h"
#include "desktop/Library/LibraryFolderCommands.h"
#include "desktop/Widgets/AlphaPic.h"
#include "desktop/Widgets/DlgEdit.h"
#include "desktop/Widgets/MyBrowseEdit.h"

namespace {

using tsm::dialogs::PictureState;
using tsm::test::PictureBytes;
using tsm::test::ScriptedDialogService;

class FolderDialogs : public tsm::test::FolderDialogsFixture {
protected:
    // The application comes first, since the tests create widgets and pictures. The scripted
    // service is installed last and then answers the choosers and questions in place of real
    // dialogs.
    void SetUp() override {
        tsm::test::EnsureApplication();
        FolderDialogsFixture::SetUp();
        dialogs = &ScriptedDialogService::Install();
    }
    void TearDown() override {
        // Takes the scripted service out again, so that it does not answer for later tests. The
        // fixture's pointer must not be used after this.
        CDialogService::Install(nullptr);
        FolderDialogsFixture::TearDown();
    }
    // A media folder with a cover.
    std::string CoverFolder(const std::string& name) {
        const std::string folder = dir.Path() + "/" + name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/folder.jpg", std::ios::binary) << PictureBytes(Qt::darkBlue, "JPG");
        return folder;
    }
    // The origin recorded for a stored thumbnail. The tests expect 1 for a picture that came from
    // a dialog.
    long long Origin(long long thumbnailID) {
        return Number("SELECT Origin FROM Thumbnails WHERE ID=" + std::to_string(thumbnailID));
    }
    ScriptedDialogService* dialogs = nullptr;
};

TEST_F(FolderDialogs, PictureChangedRemovedOrBuiltIn) {
    CDBItemFolder playlist;
    playlist.ID = 3;
    playlist.Title = "Beach";
    const long long old = StorePicture(PictureBytes(Qt::green));
    playlist.ThumbnailID = old;
    {
        CPlaylistPresenter presenter(&playlist, db, &names);
        // Reads the picture through the stored id, so the presenter starts with exactly the bytes
        // in the library and not with the built-in picture.
        EXPECT_EQ(presenter.Picture().bytes, PictureBytes(Qt::green));
        const std::string red = PictureBytes(Qt::red);
        // The three values are the picture's hash, whether it is the built-in one, and its bytes.
        // {0, false, ""} further down therefore means no picture, and {0, true, ""} the built-in
        // one.
        presenter.OnPictureChanged({tsm::dialogs::PictureHash(red), false, red});
        // No name was added to the fixture, so nothing collides and this answer is not needed.
        ASSERT_TRUE(presenter.OnOK([](const TaskDialogContent&) { return 2; }).accepted);
        EXPECT_TRUE(presenter.Changed());
    }
    // The old row goes (SQLite may give the new row its id again).
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 1) << old;
    EXPECT_EQ(Origin(playlist.ThumbnailID), 1);
    PictureState stored;
    ASSERT_TRUE(tsm::dialogs::LoadPicture(*db, playlist.ThumbnailID, stored));
    EXPECT_EQ(stored.bytes, PictureBytes(Qt::red));

    const long long replaced = playlist.ThumbnailID;
    {
        CPlaylistPresenter presenter(&playlist, db, &names);
        // Removing the picture has to clear the record's id and delete the row as well, or the row
        // would stay behind with nothing pointing to it.
        presenter.OnPictureChanged({0, false, ""});
        ASSERT_TRUE(presenter.OnOK([](const TaskDialogContent&) { return 2; }).accepted);
    }
    EXPECT_EQ(playlist.ThumbnailID, 0);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 0) << replaced;

    // No picture: the built-in one, removed or not, stores nothing.
    for (bool removed : {false, true}) {
        CDBItemFolder folder;
        folder.ID = 4;
        folder.Title = "Films";
        folder.FileExtensions = ".mkv;";
        CDiskFolderPresenter presenter(&folder, db, &names);
        EXPECT_TRUE(presenter.Picture().builtIn);
        if (removed) presenter.OnPictureChanged({0, true, ""});
        ASSERT_TRUE(presenter.OnOK([](const TaskDialogContent&) { return 2; }).accepted);
        EXPECT_EQ(folder.ThumbnailID, 0);
        EXPECT_FALSE(presenter.Changed()) << removed;
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 0);
    }
}

TEST_F(FolderDialogs, ANewFoldersCoverIsItsOwnAfterTheInsertAndAReopen) {
    const std::string folderPath = CoverFolder("Summer");
    dialogs->chosen = {folderPath};
    std::unique_ptr<CDBItemFolder> root;
    ASSERT_TRUE(db->GetRootFolder(root) && root);
    // The script is in place before the command, which opens the dialog itself and returns the new
    // id once the dialog has closed. It captures by reference, so the path must stay alive until
    // then.
    tsm::test::ModalScript script({[&](QWidget* dialog) {
        auto* disk = static_cast<CDlgDiskFolder*>(dialog);
        EXPECT_EQ(disk->TitleEdit()->text(), "Summer");
        EXPECT_EQ(disk->FolderEdit()->Edit()->text().toStdString(), folderPath);
        EXPECT_FALSE(disk->Header()->Picture()->IsResourceImage()) << "the folder's cover is shown";
        EXPECT_NE(disk->Header()->Picture()->GetImageHash(), 0u);
        tsm::test::PressOK(dialog);
    }});
    CLibraryFolderCommands commands(nullptr, CLibraryThreads{});
    // Two pictures compete for the new row: the one the dialog showed, and the one the insert
    // finds for itself. The checks below expect the dialog's to be kept and the other to leave no
    // row behind.
    const long long id = commands.OnAddDiskFolder(root->ID);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(script.Done());

    std::unique_ptr<CDBItemFolder> stored;
    ASSERT_TRUE(db->GetItemFolder(id, stored, false, nullptr) && stored);
    EXPECT_EQ(Origin(stored->ThumbnailID), 1) << "the dialog's picture, not the insert's own find";
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 1) << "the insert's copy does not linger";
    CDiskFolderPresenter reopened(stored.get(), db, &names);
    EXPECT_FALSE(reopened.Picture().builtIn);
    std::unique_ptr<unsigned char[]> cover;
    unsigned size = 0;
    ASSERT_TRUE(db->FindFolderThumbnail(folderPath, cover, size));
    // The finder returns a buffer and a size, so the string is built with an explicit length.
    // Picture bytes can contain zeros, at which a plain C string would end.
    EXPECT_EQ(reopened.Picture().bytes, std::string(reinterpret_cast<char*>(cover.get()), size));
}

TEST_F(FolderDialogs, DiskFolderWidgetsRefusalsHelpAndTheBarSafeguard) {
    CDBItemFolder folder;
    // Two answers for two choosers: the empty one cancels the chooser that opens with the dialog,
    // and the path with a bar is for the Add button further down.
    dialogs->chosen = {"", dir.Path() + "/a|b"};
    CDlgDiskFolder dialog(&folder, nullptr, &names);
    dialog.InitDialog();
    EXPECT_EQ(dialogs->choosers.size(), 1u) << "a new folder's chooser opens at once";
    EXPECT_TRUE(dialog.TitleEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.Header()->Picture()->IsResourceImage());
    // The window names what the dialog does, add a folder or edit one; the heading is the same in both.
    const auto heading = [](const CDlgDiskFolder& shown) {
        // The header label holds markup, so it is read as HTML and turned into plain text before
        // the wording is compared.
        QTextDocument text;
        text.setHtml(shown.Header()->Text()->text());
        return text.toPlainText();
    };
    EXPECT_EQ(dialog.windowTitle(), "Add Disk Folder");
    EXPECT_TRUE(heading(dialog).startsWith("Edit Disk Folder Properties")) << heading(dialog).toStdString();
    {
        CDBItemFolder stored;
        // The id is what makes this an edit. InitDialog is not called here, so the title and the
        // heading must already be set by the constructor.
        stored.ID = 4;
        stored.Title = "Films";
        CDlgDiskFolder editing(&stored, nullptr, &names);
        EXPECT_EQ(editing.windowTitle(), "Edit Disk Folder Properties");
        EXPECT_TRUE(heading(editing).startsWith("Edit Disk Folder Properties")) << heading(editing).toStdString();
    }

    dialog.AddFolderButton()->click();
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0], dir.Path() + "/a|b") << "a chosen path holding \"|\" is refused";
    EXPECT_TRUE(dialog.FolderEdit()->Edit()->text().isEmpty());

    // The cancelled chooser left the title empty, and the empty title is the first thing OK
    // refuses.
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(dialogs->asked.size(), 2u);
    EXPECT_EQ(dialogs->asked[1], "You cannot have an empty name!");
    EXPECT_EQ(folder.Type, 0) << "the record is untouched";

    // The box of a new folder starts ticked, so this click takes the video entries out of the
    // default text and leaves images and audio.
    dialog.KindBox(CDiskFolderPresenter::kVideo)->click();
    EXPECT_EQ(dialog.ExtensionsEdit()->text().toStdString(),
              CDBFuncsExtensions::s_ImageExtensions + CDBFuncsExtensions::s_AudioExtensions);
    dialog.ScheduleBox()->click();
    EXPECT_TRUE(dialog.UnitCombo()->isEnabled());
    EXPECT_TRUE(dialog.FrequencyEdit()->isEnabled());
    dialog.UnitCombo()->setCurrentIndex(3);
    // Index 3 is the real-time entry. setCurrentIndex does not send activated, so the signal that
    // stands for a user's choice is raised by hand.
    emit dialog.UnitCombo()->activated(3);
    EXPECT_FALSE(dialog.FrequencyEdit()->isEnabled()) << "real time has no number";

    dialog.Buttons()->button(QDialogButtonBox::Help)->click();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // The key event goes straight to the dialog, so the window needs no focus. The Help button and
    // F1 must each open the page, which makes two entries.
    QApplication::sendEvent(&dialog, &f1);
    ASSERT_EQ(dialogs->opened.size(), 2u);
    for (const std::string& page : dialogs->opened) EXPECT_NE(page.find("help/topic-12.html"), std::string::npos);
}

TEST_F(FolderDialogs, UpdateFolderBoxesFollowTheirRules) {
    CDBUpdateFolderSettings settings;
    CDlgUpdateFolder dialog(&settings, nullptr);
    using P = CUpdateFolderPresenter;
    dialog.Box(P::kCreateThumbnails)->click();
    EXPECT_FALSE(dialog.Box(P::kExternalThumbnails)->isEnabled());
    EXPECT_FALSE(dialog.Box(P::kExternalThumbnails)->isChecked());
    // Adding and deleting are still ticked by default, so OK has a task to accept and closes the
    // dialog.
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(settings.Setting7);
    EXPECT_EQ(dialog.result(), CLibraryDialog::IDOK);
}

TEST(DlgEdit, WidthOnlyPlacementKeptAndItsAnswers) {
    tsm::test::EnsureApplication();
    // The editor's placement is saved between runs. A size left by an earlier run would change the
    // starting point of this test.
    QSettings("Quendral", "Tesmarin Media").clear();
    QRect closed;
    {
        CDlgEdit dialog(nullptr, "Beach");
        dialog.show();
        const int height = dialog.height();
        // Asks for more width and more height at once. The width may grow, but the height has to
        // come back as it was measured, so the added 80 must have no effect.
        dialog.resize(dialog.width() + 120, height + 80);
        tsm::test::ProcessEventsFor(50);
        EXPECT_EQ(dialog.height(), height) << "the height stays";
        dialog.Edit()->setText("Harbour");
        // Taken before the dialog closes, for the comparison with the next one. The placement has
        // to be saved on Cancel too, although the text is not.
        closed = dialog.geometry();
        dialog.done(CDlgEdit::IDCANCEL);
        EXPECT_EQ(dialog.Text(), "Beach") << "Cancel keeps the caller's text";
    }
    {
        CDlgEdit dialog(nullptr, "Beach");
        EXPECT_EQ(dialog.geometry().size(), closed.size()) << "reopens as it was closed";
        dialog.show();
        // An emptied text confirmed with OK is a real answer and must come back as "", not as the
        // caller's "Beach".
        dialog.Edit()->clear();
        dialog.done(CDlgEdit::IDOK);
        EXPECT_EQ(dialog.Text(), "");
    }
}

TEST(BrowseAndPatternEdits, TheEditorTakesTheMemberAndTheUnderlineFollowsThePattern) {
    tsm::test::EnsureApplication();
    CMyBrowseEdit browse;
    // The visible text and the value are kept apart and start out different here, so the test can
    // tell which of them the editor opens with and which one it changes.
    browse.Edit()->setText("shown");
    browse.SetValue("Beach");
    {
        // Set up before the click, because the button opens the editor as a modal dialog and the
        // click returns after it has closed.
        tsm::test::ModalScript script({[](QWidget* dialog) {
            auto* editor = static_cast<CDlgEdit*>(dialog);
            EXPECT_EQ(editor->Edit()->text(), "Beach");
            editor->Edit()->setText("Harbour");
            editor->done(CDlgEdit::IDOK);
        }});
        browse.Button()->click();
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(browse.Value(), "Harbour");
    EXPECT_EQ(browse.Edit()->text(), "shown") << "the visible text is not touched";

    CPatternEdit edit;
    edit.SetPattern("[a-z]{3}");
    edit.setText("eng");
    EXPECT_TRUE(edit.IsTextValid());
    // The pattern finds "eng" inside this text, but the left-over "l" makes it invalid: the whole
    // text has to match.
    edit.setText("engl");
    EXPECT_FALSE(edit.IsTextValid());
    edit.grab();  // paints the underline without fault
}

}  // namespace
