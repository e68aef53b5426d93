// Edit Metadata from the real main window (offscreen, in a network namespace of
// the test's own) on a library with a genre tree: a refused OK keeps the dialog,
// combining two genres leaves the tree one generated folder, and a rename renames
// that folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>

#include "DesktopTestSupport.h"
#include "LibraryRows.h"
#include "ModalScript.h"
#include "WelcomeDecliner.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBCriteria.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Dialogs/DlgDynamicCriteriaEdit.h"
#include "desktop/Library/FolderTreeItem.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "platform/runtime/Log.h"
#include "support/NetNamespace.h"

namespace {

using tsm::test::Number;
using tsm::test::ScriptedDialogService;

constexpr int kEditMetadataGenre = 3;
constexpr int kEditMetadataGenreType = 5;

std::vector<std::string> Generated(CTesmarinMediaTreeView* tree, long long byGenre) {
    std::vector<std::string> titles;
    if (const CFolderTreeItem* node = tree->FindItem(byGenre))
        for (const auto& child : node->children) titles.push_back(child->folder->Title);
    return titles;
}

// Chooses the genre by text in the dialog's value or combine combo.
void Choose(QComboBox* combo, const char* text) {
    const int index = combo->findText(text);
    ASSERT_GT(index, 0) << text;
    combo->setCurrentIndex(index);
}

TEST(EditMetadataEndToEnd, CombineAndRenameFromTheMainWindow) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::test::EnsureApplication();
    QSettings("Quendral", "Tesmarin Media").clear();
    ScriptedDialogService* dialogs = &ScriptedDialogService::Install();

    // A tree by genre with a generated folder per genre, and a file of each genre in its folder.
    CDB* db = CDB::GetDB(false);
    sqlite3* main = db->GetConnection();
    std::unique_ptr<CDBItemFolder> root;
    ASSERT_TRUE(db->GetRootFolder(root) && root);
    const long long music = db->InsertFolder(30, root->ID, 0, 0, true, "Music", "", 0, 0, 0, "");
    const long long byGenre = db->InsertFolder(31, root->ID, 0, 0, true, "By genre", "", 7, 0, 0, "");
    CDBCriteriaList criteria;
    criteria.push_back(std::make_unique<CDBCriteria>());
    criteria.back()->Type = kEditMetadataGenre;
    criteria.back()->Operand = 1;
    db->AddFolderCriteria(criteria, byGenre);
    const long long rockFolder = db->InsertFolder(31, byGenre, 0, 0, true, "Rock", "", 8, 0, 0, "");
    const long long popFolder = db->InsertFolder(31, byGenre, 0, 0, true, "Pop", "", 8, 0, 0, "");
    const long long rock = db->SetMetadata(kEditMetadataGenre, "Rock");
    const long long pop = db->SetMetadata(kEditMetadataGenre, "Pop");
    long long files[2] = {};
    for (int i = 0; i < 2; ++i) {
        CDBItemFile file;
        file.Type = 11;
        file.Title = file.SortTitle = file.FileName = i == 0 ? "song" : "tune";
        file.Path = "/m/" + file.Title + ".mp3";
        files[i] = db->AddFile(&file, music);
        db->AddMetadataToFile(files[i], i == 0 ? rock : pop);
        // As the criteria thread placed them: a generated folder without files leaves the tree.
        db->AddFileToFolder(files[i], i == 0 ? rockFolder : popFolder);
    }

    tsm::log::Capture log;
    tsm::test::WelcomeDecliner welcome;
    CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = CMainFrame::Of(app);
    CTesmarinMediaTreeView* tree = frame->TreeView();
    ASSERT_TRUE(tree);
    ASSERT_EQ(Generated(tree, byGenre), (std::vector<std::string>{"Pop", "Rock"}));

    // Rock combined with Pop, its name kept: OK first without the second genre.
    {
        tsm::test::ModalScript script({
            [](QWidget* modal) {
                auto* dialog = qobject_cast<CDlgDynamicCriteriaEdit*>(modal);
                ASSERT_NE(dialog, nullptr);
                EXPECT_FALSE(dialog->ValueCombo()->isEnabled());
                dialog->TypeCombo()->setCurrentIndex(kEditMetadataGenreType);
                Choose(dialog->ValueCombo(), "Rock");
                EXPECT_EQ(dialog->TitleEdit()->text(), "Rock");
                EXPECT_FALSE(dialog->CombineCombo()->isEnabled());
                dialog->CombineCheck()->click();
                EXPECT_TRUE(dialog->CombineCombo()->isEnabled());
                EXPECT_EQ(dialog->CombineCombo()->findText("Rock"), -1);
                tsm::test::PressOK(modal);  // refused: stays open for the next step
            },
            [](QWidget* modal) {
                auto* dialog = qobject_cast<CDlgDynamicCriteriaEdit*>(modal);
                ASSERT_NE(dialog, nullptr);
                Choose(dialog->CombineCombo(), "Pop");
                tsm::test::PressOK(modal);
            },
        });
        frame->Router().Run(CommandId::kEditMetadata);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(dialogs->asked,
              std::vector<std::string>{
                  "You have specified to combine metadata, but have not selected the additional metadata!"});
    EXPECT_EQ(Generated(tree, byGenre), std::vector<std::string>{"Rock"});
    // By parent: the criteria thread, given the combined genre's file, may reuse the freed id in the library's
    // own genre tree.
    EXPECT_EQ(
        tsm::test::Text(main, "SELECT group_concat(Title) FROM Folders WHERE ParentID=" + std::to_string(byGenre)),
        "Rock");
    EXPECT_EQ(Number(main, "SELECT COUNT(*) FROM Metadata WHERE DataType=3"), 1);
    EXPECT_EQ(Number(main, "SELECT COUNT(*) FROM MetadataToFiles WHERE DataID=" + std::to_string(rock)), 2);

    // A rename renames the generated folder in the library and in the tree.
    {
        tsm::test::ModalScript script({[](QWidget* modal) {
            auto* dialog = qobject_cast<CDlgDynamicCriteriaEdit*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->TypeCombo()->setCurrentIndex(kEditMetadataGenreType);
            Choose(dialog->ValueCombo(), "Rock");
            dialog->TitleEdit()->setText("Rock and Pop");
            tsm::test::PressOK(modal);
        }});
        frame->Router().Run(CommandId::kEditMetadata);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(Generated(tree, byGenre), std::vector<std::string>{"Rock and Pop"});
    EXPECT_EQ(tsm::test::Text(main, "SELECT Title FROM Folders WHERE ID=" + std::to_string(rockFolder)),
              "Rock and Pop");

    // Cancel changes nothing.
    {
        tsm::test::ModalScript script({[](QWidget* modal) {
            auto* dialog = qobject_cast<CDlgDynamicCriteriaEdit*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->TypeCombo()->setCurrentIndex(kEditMetadataGenreType);
            Choose(dialog->ValueCombo(), "Rock and Pop");
            dialog->TitleEdit()->setText("Other");
            dialog->reject();
        }});
        frame->Router().Run(CommandId::kEditMetadata);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(db->GetMetadataValue(rock), "Rock and Pop");
    app.StopAll();
    EXPECT_EQ(app.ExitInstance(), 0);
    CDialogService::Install(nullptr);
}

}  // namespace
