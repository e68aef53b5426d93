// The tree playlist editor: its level chain, the criteria tree a new playlist
// stores, an existing playlist kept as it is, and the generated folders the
// criteria thread then makes for the library's files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "LibraryFixture.h"
#include "TreeCommandRunner.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Dialogs/DlgDynamicTree.h"
#include "desktop/Dialogs/DynamicTreePresenter.h"
#include "desktop/Dialogs/FolderNames.h"

namespace {

using DynamicTree = CDynamicTreePresenter;
// Drives the tree playlist editor at two depths: first its presenter alone, then the real dialog
// opened by a tree command. The presenter tests change the level chain by calls and read the
// result back through its view, then compare the stored rows by SQL. The dialog tests queue their
// clicks before the command runs, because the command does not return until the dialog closes.
// Folder and criteria rows in the fixture's library are what the tests share, so a playlist must
// be stored before the criteria thread or a second editor can work on it.
constexpr int kTreeGenre = 3, kArtist = 4, kAlbum = 6, kTreeYear = 9;

// Answers that no title is taken, so a refused OK in these tests cannot come from a name clash.
// Presenters keep getting its address, so it is a fixture member that outlives the local ones.
class NoSiblings : public IFolderNames {
public:
    bool FolderNameExists(const std::string&, long long) override { return false; }
};

class DynamicTreeEditor : public tsm::test::LibraryFixture {
protected:
    // Gives the first column of the first row, or -1 when the query finds no row. A lookup that
    // matches nothing thus differs from a COUNT(*) of 0.
    long long Count(const std::string& sql) {
        tsm::db::Statement statement(db->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Int64(0) : -1;
    }
    // Chooses the field in the unused list and adds it below the selected level.
    static void Add(DynamicTree& presenter, int code) {
        // A code is looked up by its place in the current list, since indexes shift whenever a
        // field is used or given back. A code that is not listed chooses nothing, and the add then
        // runs on whatever was chosen before.
        const auto& unused = presenter.GetView().unused;
        for (size_t i = 0; i < unused.size(); ++i)
            if (unused[i].code == code) presenter.OnUnusedChosen(static_cast<int>(i));
        presenter.OnAddLevel();
    }
    // The folder's Criteria rows as "parent>type/operand/value/folders".
    std::string Criteria(long long folderID) {
        // The self join puts the parent's Type first, with -1 for a top row. Genre over Artist
        // reads "-1>3/3/0/1 3>4/3/0/1": Artist (4) hangs under Genre (3), and both have Folders
        // set to 1. Ordering by ID also pins the order in which the rows were inserted.
        std::string text;
        tsm::db::Statement rows(db->GetConnection(),
                                "SELECT c.Type, c.Operand, c.Value, c.Folders, IFNULL(p.Type, -1) FROM Criteria c "
                                "LEFT JOIN Criteria p ON p.ID=c.ParentID WHERE c.FolderID=?1 ORDER BY c.ID");
        rows.BindInt64(1, folderID);
        while (rows.StepRow())
            text += std::to_string(rows.Int64(4)) + ">" + std::to_string(rows.Int64(0)) + "/" +
                    std::to_string(rows.Int64(1)) + "/" + std::to_string(rows.Int64(2)) + "/" +
                    std::to_string(rows.Int64(3)) + " ";
        return text;
    }
    // Answers Cancel to any question OK might ask, so an accepted OK shows that it did not depend
    // on a confirmation.
    tsm::dialogs::Ask cancel = [](const TaskDialogContent&) { return TaskDialogContent::kCancel; };
    NoSiblings names;
};

TEST_F(DynamicTreeEditor, LevelChain) {
    CDBItemFolder folder;
    DynamicTree presenter(&folder, db, &names);
    // The view is held by reference and read again after each call, so the checks below rely on
    // the presenter updating this same object in place.
    const DynamicTree::View& v = presenter.GetView();
    EXPECT_EQ(v.title, "<Untitled>");
    EXPECT_EQ(v.unused.size(), 11u);
    EXPECT_EQ(v.chosen, 0);
    EXPECT_TRUE(v.canAdd);
    EXPECT_FALSE(v.canRemove || v.canMoveUp || v.canMoveDown);

    Add(presenter, kTreeGenre);
    Add(presenter, kArtist);
    EXPECT_EQ(v.levels, (std::vector<int>{kTreeGenre, kArtist}));
    // Selecting Genre again makes the place of the insert visible: Album must land between Genre
    // and Artist, where appending at the end would give Genre, Artist, Album.
    presenter.OnLevelSelected(0);
    Add(presenter, kAlbum);
    EXPECT_EQ(v.levels, (std::vector<int>{kTreeGenre, kAlbum, kArtist})) << "added directly below the selection";
    // 11 fields less the three now used.
    EXPECT_EQ(v.unused.size(), 8u);
    for (const DynamicTree::Field& field : v.unused) EXPECT_NE(field.code, kAlbum) << "a used field leaves the list";

    presenter.OnLevelSelected(0);
    EXPECT_FALSE(v.canMoveUp);
    EXPECT_TRUE(v.canMoveDown);
    // Index 2 is the last of three levels, so up is the one move left. Moving Artist from 2 to 1
    // must take the selection along, because the removal further down acts on the selected level.
    presenter.OnLevelSelected(2);
    EXPECT_TRUE(v.canMoveUp);
    EXPECT_FALSE(v.canMoveDown);
    presenter.OnMoveLevelUp();
    EXPECT_EQ(v.levels, (std::vector<int>{kTreeGenre, kArtist, kAlbum}));
    EXPECT_EQ(v.selected, 1);

    presenter.OnRemoveLevel();  // the middle of three
    EXPECT_EQ(v.levels, (std::vector<int>{kTreeGenre, kAlbum}));
    EXPECT_EQ(v.unused.size(), 9u) << "the removed field comes back";
    // Genre is selected explicitly, so the move down does not depend on which level the removal
    // left selected.
    presenter.OnLevelSelected(0);
    presenter.OnMoveLevelDown();
    EXPECT_EQ(v.levels, (std::vector<int>{kAlbum, kTreeGenre}));
}

TEST_F(DynamicTreeEditor, NewPlaylistStoresKindsAndLevels) {
    CDBItemFolder folder;
    folder.ParentID = root;
    DynamicTree presenter(&folder, db, &names);
    presenter.OnTitleEdited("By Genre");
    // The refusal must leave the presenter usable: the same one gets its levels next and is then
    // accepted with the title typed before.
    EXPECT_EQ(presenter.OnOK(cancel).refusalId, 61683u) << "no level";
    Add(presenter, kTreeGenre);
    Add(presenter, kArtist);
    presenter.OnKindToggled(DynamicTree::kMusic, true);
    ASSERT_TRUE(presenter.OnOK(cancel).accepted);
    ASSERT_GT(folder.ID, 0);
    // Packs two columns into one number: Type 31 and Subtype 7 give 31 * 10 + 7 = 317.
    EXPECT_EQ(Count("SELECT Type * 10 + Subtype FROM Folders WHERE ID=" + std::to_string(folder.ID)), 317);
    // The kind node over "Type is Music", then Genre with Artist as its child, both making folders.
    EXPECT_EQ(Criteria(folder.ID), "-1>0/0/0/0 0>1/1/10/0 -1>3/3/0/1 3>4/3/0/1 ");

    // Reopened: the levels and the kind shown, nothing editable; OK writes only the row.
    std::unique_ptr<CDBItemFolder> stored;
    // Reads the folder back from the database, so the second presenter starts from stored rows and
    // not from the state of the first.
    ASSERT_TRUE(db->GetItemFolder(folder.ID, stored, false, nullptr));
    DynamicTree reopened(stored.get(), db, &names);
    EXPECT_EQ(reopened.GetView().levels, (std::vector<int>{kTreeGenre, kArtist}));
    EXPECT_TRUE(reopened.GetView().kinds[DynamicTree::kMusic]);
    EXPECT_FALSE(reopened.GetView().kinds[DynamicTree::kVideo]);
    EXPECT_FALSE(reopened.GetView().canAdd || reopened.GetView().canRemove || reopened.GetView().kindsEnabled);
    // Equal criteria text alone would not show that the rows were left alone, since deleting and
    // inserting them again could produce the same text. The lowest ID is compared as well.
    const long long firstCriteria = Count("SELECT MIN(ID) FROM Criteria WHERE FolderID=" + std::to_string(folder.ID));
    reopened.OnTitleEdited("Genres");
    ASSERT_TRUE(reopened.OnOK(cancel).accepted);
    EXPECT_TRUE(reopened.Changed());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Folders WHERE Title='Genres'"), 1);
    EXPECT_EQ(Count("SELECT MIN(ID) FROM Criteria WHERE FolderID=" + std::to_string(folder.ID)), firstCriteria);
    EXPECT_EQ(Criteria(folder.ID), "-1>0/0/0/0 0>1/1/10/0 -1>3/3/0/1 3>4/3/0/1 ");
}

// Add > Dynamic Playlist > Hierarchical Tree Playlist through the dialog, then
// the criteria thread: one folder per genre, one per artist under it.
TEST_F(DynamicTreeEditor, CriteriaThreadMakesTheGeneratedFolders) {
    // Two songs share a genre and two share an artist across genres. This tells one folder per
    // distinct value from one per file, and shows whether artists are kept apart by genre.
    struct Song {
        const char* title;
        const char* genre;
        const char* artist;
    } songs[] = {{"One", "Jazz", "Ella"}, {"Two", "Jazz", "Miles"}, {"Three", "Rock", "Ella"}};
    for (const Song& song : songs) {
        CDBItemFile file;
        // The same value as in the stored "Type is Music" criterion, so these files pass the kind
        // ticked in the dialog.
        file.Type = 10;
        file.Title = file.SortTitle = file.FileName = song.title;
        file.Path = std::string("/m/") + song.title + ".mp3";
        auto genre = std::make_unique<CDBMetadata>();
        genre->Data = song.genre;
        genre->DataType = kTreeGenre;
        file.Genres.push_back(std::move(genre));
        auto artist = std::make_unique<CDBMetadata>();
        artist->Data = song.artist;
        artist->DataType = kArtist;
        file.Artists.push_back(std::move(artist));
        ASSERT_GT(db->AddFile(&file, root), 0);
    }
    Sql("DELETE FROM Criteria");  // the ready-made folders would make theirs too
    // Declared before the runner, which gets its address through the threads struct, so it is
    // destroyed after the runner.
    CThreadProcessCriteria criteria(false, nullptr);
    CLibraryThreads threads;
    threads.criteria = &criteria;
    tsm::test::TreeCommandRunner tree(threads);
    ASSERT_TRUE(tree.populated);
    // The answer is set before the command runs, because the choice of playlist kind is asked for
    // inside Run.
    dialogs->answers = {101};  // "Hierarchical Metadata Tree"
    bool shown = false;
    // Queued now and run by the dialog's own event loop while Run is blocked. An ASSERT in the
    // lambda leaves only the lambda, so the flag checked after Run proves that the dialog was
    // found.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CDlgDynamicTree*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        shown = true;
        for (int code : {kTreeGenre, kArtist}) {
            // Looked up by text on each pass, because adding Genre takes it out of the list and
            // moves the remaining items.
            const auto items = dialog->Fields()->findItems(code == kTreeGenre ? "Genre" : "Artist", Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            dialog->Fields()->setCurrentItem(items[0]);
            dialog->AddButton()->click();
        }
        EXPECT_EQ(dialog->Levels()->topLevelItem(0)->child(0)->text(0), "Artist");
        EXPECT_FALSE(dialog->Levels()->itemsExpandable());
        dialog->KindBox(DynamicTree::kMusic)->click();
        dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(tree.Run(CommandId::kAddDynamicPlaylist, root));
    ASSERT_TRUE(shown);
    // The highest ID picks the newest tree playlist under the root. IFNULL turns "none" into 0,
    // which the assertion on the ID then catches.
    const long long id =
        Count("SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Subtype=7 AND ParentID=" + std::to_string(root));
    EXPECT_NE(tree.tree->FindItem(id), nullptr) << "the tree shows it";
    ASSERT_GT(id, 0);
    criteria.FlushItems();
    // The work is done in the loop condition, on the test's own thread, until a pass reports
    // nothing left. The limit of 20 turns endless work into failed checks instead of a hanging
    // test.
    for (int pass = 0; pass < 20 && criteria.ProcessFiles(); ++pass) {
    }
    // Lists generated folders (Subtype 8) directly below one parent. Sorting by title keeps the
    // result independent of the order in which they were made.
    auto children = [&](long long parent) {
        std::string titles;
        tsm::db::Statement rows(db->GetConnection(),
                                "SELECT Title FROM Folders WHERE Subtype=8 AND ParentID=?1 ORDER BY Title");
        rows.BindInt64(1, parent);
        while (rows.StepRow()) titles += rows.Text(0) + ";";
        return titles;
    };
    // Jazz appears once although songs One and Two both have it.
    EXPECT_EQ(children(id), "Jazz;Rock;");
    const long long jazz = Count("SELECT ID FROM Folders WHERE Title='Jazz' AND ParentID=" + std::to_string(id));
    // Ella also sings the Rock song, so her folder here must come from song One alone. Miles has
    // no other song.
    EXPECT_EQ(children(jazz), "Ella;Miles;");
}

// Properties on a generated folder edits the tree playlist it was made under.
TEST_F(DynamicTreeEditor, PropertiesOfAGeneratedFolderEditTheTreePlaylist) {
    CDBItemFolder folder;
    folder.ParentID = root;
    DynamicTree presenter(&folder, db, &names);
    presenter.OnTitleEdited("By Year");
    Add(presenter, kTreeYear);
    ASSERT_TRUE(presenter.OnOK(cancel).accepted);
    // The generated folder is inserted directly with Subtype 8, so this test needs neither files
    // nor the criteria thread. It is added before the runner is built, so that the tree can load
    // it.
    const long long generated = db->InsertFolder(31, folder.ID, 0, 19, true, "2020", "", 8, 0, 0, "");
    tsm::test::TreeCommandRunner tree;
    ASSERT_TRUE(tree.populated);
    tree.tree->SelectFolder(folder.ID);  // the generated level shows once its tree is open
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CDlgDynamicTree*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->TitleEdit()->text(), "By Year");
        // The playlist already has its stored levels, so the dialog allows a new title but no
        // further level.
        EXPECT_FALSE(dialog->AddButton()->isEnabled());
        dialog->TitleEdit()->setText("Years");
        // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by hand
        // to stand for the user's edit.
        emit dialog->TitleEdit()->textEdited(dialog->TitleEdit()->text());
        dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(tree.Run(CommandId::kProperties, generated));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Folders WHERE Title='Years' AND ID=" + std::to_string(folder.ID)), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Folders WHERE Title='2020' AND ID=" + std::to_string(generated)), 1)
        << "the generated folder itself is unchanged";
    EXPECT_EQ(tree.tree->FindItem(folder.ID)->folder->Title, "Years") << "the tree shows the new title";
}

}  // namespace
