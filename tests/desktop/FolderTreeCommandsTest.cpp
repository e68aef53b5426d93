// The folder tree's commands through the main window's router, down to the
// library rows: which commands each folder kind enables, adding a disk folder
// (two walks, or none for an empty path), the three deletes (never a file on
// disk), unique names, metadata renames and merges, Properties on a generated
// folder, shuffling, external playlist kinds, ready-made playlists, Transcode's
// collection and the context menus.
#include <gtest/gtest.h>

#include <QMenu>
#include <filesystem>
#include <fstream>

#include "LibraryCommandsFixture.h"
#include "ModalScript.h"
#include "core/Records/DBCriteria.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/Command.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Dialogs/DlgDiskFolder.h"
#include "desktop/Library/FolderTreeNames.h"

namespace {

using tsm::test::LibraryCommandsFixture;

class FolderTreeCommands : public LibraryCommandsFixture {
protected:
    // Puts a file that is already stored into one more folder and hands back its id, so a call can
    // wrap AddFile.
    long long Link(long long file, long long folder) {
        db->AddFileToFolder(file, folder);
        return file;
    }
    // The walks the commands start, recorded instead of run.
    void RecordWalks() {
        // Replaces the hook that would start a walk. Each walk is copied into the list, so tests
        // can look at it after the command has returned. Both tests that use this call it after
        // Open.
        TreeCommands().startWalk = [this](const CFolderTreeCommands::Walk& walk, const CDBItemFolder&,
                                          const CDBUpdateFolderSettings&) {
            walks.push_back(walk);
            return true;
        };
    }
    std::vector<CFolderTreeCommands::Walk> walks;
    // The file ids of a folder as one comma-separated text, in rowid order. The inner query sorts
    // before group_concat joins, so two calls differ when the stored order differs, which is what
    // the shuffle test relies on.
    std::string FolderFiles(long long folder) {
        return Text("SELECT group_concat(FileID) FROM (SELECT FileID FROM FilesToFolders WHERE FolderID=" +
                    std::to_string(folder) + " ORDER BY rowid)");
    }
};

TEST_F(FolderTreeCommands, EachFolderKindEnablesItsCommands) {
    const long long playlist = Folder(30, root, "List");
    const long long criteria = Folder(31, root, "Dynamic", 0, 0, 6);
    const long long disk = Folder(32, root, "Disk", 0, 0, 4);
    const long long external = Folder(33, root, "External", 0, 0, 15);
    Open();
    struct Row {
        long long folder;
        // One flag may stand for several commands: add covers the seven adding commands,
        // propertiesDelete both Delete and Properties.
        bool add, propertiesDelete, update, shuffle, transcode;
    };
    // The root takes new entries and can be shuffled, but cannot be deleted, edited or transcoded.
    // Only the disk folder and the external playlist can be updated, and only the root and the
    // plain playlist accept additions.
    const Row rows[] = {
        {root, true, false, false, true, false},     {playlist, true, true, false, true, true},
        {criteria, false, true, false, false, true}, {disk, false, true, true, false, true},
        {external, false, true, true, true, true},
    };
    for (const Row& row : rows) {
        Select(row.folder);
        Tree()->setFocus();
        for (unsigned add : {CommandId::kAddDiskFolder, CommandId::kAddPlaylist, CommandId::kAddDynamicPlaylist,
                             CommandId::kAddExternalPlaylist, CommandId::kAddFile, CommandId::kAddOnlineUrl,
                             CommandId::kAddPredefinedPlaylist})
            EXPECT_EQ(Enabled(add), row.add) << row.folder << " " << add;
        EXPECT_EQ(Enabled(CommandId::kDelete), row.propertiesDelete) << row.folder;
        EXPECT_EQ(Enabled(CommandId::kProperties), row.propertiesDelete) << row.folder;
        EXPECT_EQ(Enabled(CommandId::kUpdateFolder), row.update) << row.folder;
        EXPECT_EQ(Enabled(CommandId::kShuffleFolder), row.shuffle) << row.folder;
        EXPECT_EQ(Enabled(CommandId::kTranscode), row.transcode) << row.folder;
    }
    EXPECT_EQ(frame->Router().Find(CommandId::kAddCapturedStream), nullptr) << "no menu offers Captured Stream";
}

TEST_F(FolderTreeCommands, AddDiskFolderStartsAnAddingAndACountingWalkOfEveryPath) {
    const long long parent = Folder(30, root, "Videos");
    Open(parent);
    RecordWalks();
    tsm::test::TempDir media;
    const std::string a = media.Path() + "/a", b = media.Path() + "/b";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    // The menu's command: the chooser gives the first path, "+" the second.
    dialogs->chosen = {a, b};
    {
        // The script has to exist before the command runs, because the command blocks in its modal
        // dialog until the scripted step has pressed the button and OK.
        tsm::test::ModalScript script({[](QWidget* dialog) {
            static_cast<CDlgDiskFolder*>(dialog)->AddFolderButton()->click();
            tsm::test::PressOK(dialog);
        }});
        Tree()->setFocus();
        TreeCommands().OnAddDiskFolder();
        // Proves that the dialog did open and the step ran; otherwise the checks below would blame
        // the wrong thing.
        ASSERT_TRUE(script.Done());
    }
    // MAX over no rows is NULL, which IFNULL turns into 0, so a folder that was not added fails
    // the next check plainly.
    const long long id = Number("SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Type=32");
    ASSERT_GT(id, 0);
    ASSERT_NE(Tree()->FindItem(id), nullptr);
    EXPECT_EQ(Tree()->FindItem(id)->parent->ID(), parent);
    // Both paths go into one folder row, joined by a bar, instead of making two folders.
    EXPECT_EQ(Text("SELECT Path FROM Folders WHERE ID=" + std::to_string(id)), a + "|" + b);
    // Two walks, not four: each one carries the whole joined path text. This is an ASSERT because
    // the next lines index into the list.
    ASSERT_EQ(walks.size(), 2u);
    EXPECT_EQ(walks[0].kind, CFolderTreeCommands::Walk::kAdd);
    EXPECT_EQ(walks[1].kind, CFolderTreeCommands::Walk::kCount);
    for (const auto& walk : walks) {
        EXPECT_EQ(walk.paths, a + "|" + b);
        EXPECT_EQ(walk.folderID, id);
    }
}

TEST_F(FolderTreeCommands, DeleteChoicesLeaveTheirRowsAndNeverTouchTheDisk) {
    struct Case {
        // 101 removes the folders and keeps the files, 102 removes both, 103 removes the files and
        // keeps the folders, and 2 cancels.
        int answer;
        bool foldersKept;
        long long filesLeft;  // of the three
    };
    for (const Case& c : {Case{101, false, 3}, Case{102, false, 0}, Case{103, true, 0}, Case{2, true, 3}}) {
        SCOPED_TRACE(c.answer);
        // Spares the rows directly under -1, so the root id the fixture holds stays valid for the
        // next case.
        Sql("DELETE FROM Folders WHERE ParentID<>-1");
        Sql("DELETE FROM Files");
        Sql("DELETE FROM FilesToFolders");
        const long long list = Folder(30, root, "List");
        const long long child = Folder(30, list, "Child");
        const long long other = Folder(30, root, "Other");
        const std::string onDisk = data.Path() + "/kept.mkv";
        std::ofstream(onDisk) << "x";
        CDBItemFile real;
        real.Type = 11;
        real.Path = onDisk;
        real.Title = real.SortTitle = "kept";
        // This file sits in List and in Other at once. Answers 102 and 103 still remove it from
        // the library, which is why no file at all is left then.
        Link(db->AddFile(&real, list), other);
        File(11, list, "only here");
        File(11, child, "in child");
        Open(list);
        Tree()->setFocus();
        dialogs->answers = {c.answer};
        Run(CommandId::kDelete);
        ASSERT_FALSE(dialogs->specs.empty());
        EXPECT_EQ(dialogs->specs.back().buttons.size(), 3u);
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ID IN (" + std::to_string(list) + "," +
                         std::to_string(child) + ")"),
                  c.foldersKept ? 2 : 0);
        // The tree must agree with the table: the child's node disappears together with its row,
        // and stays when the row stays.
        EXPECT_EQ(Tree()->FindItem(child) != nullptr, c.foldersKept);
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), c.filesLeft);
        // Skipped only for the cancelled delete, where the links have to remain. In the other
        // three cases no link to either folder may be left over.
        if (!c.foldersKept || c.filesLeft == 0)
            EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID IN (" + std::to_string(list) + "," +
                             std::to_string(child) + ")"),
                      0);
        EXPECT_NE(Tree()->FindItem(other), nullptr);
        // Even the answers that delete files remove only library rows; the file on disk is still
        // there in all four cases.
        EXPECT_TRUE(std::filesystem::exists(onDisk));
        // Closes the window before the next case deletes the rows its tree was showing.
        frame.reset();
    }
}

TEST_F(FolderTreeCommands, UniqueNamesComeFromTheTreesChildren) {
    const long long parent = Folder(30, root, "Lists");
    Folder(30, parent, "Music");
    Folder(30, parent, "music (2)");
    // The names are looked up in the tree, not in the table, so the folders are stored before the
    // window opens.
    Open();
    CFolderTreeNames names(Tree());
    EXPECT_TRUE(names.FolderNameExists("MUSIC", parent));
    EXPECT_FALSE(names.FolderNameExists("Music", root)) << "another parent";
    EXPECT_FALSE(names.FolderNameExists("Music", 987654)) << "a parent the tree has not";
    // Case is ignored, so "music (2)" already takes the first number to try and the next free one
    // is 3.
    EXPECT_EQ(names.MakeUniqueFolderName("Music", parent), "Music (3)");
}

TEST_F(FolderTreeCommands, MetadataRenameAndMergeReachTheArtistLevel) {
    // Both passes build the same folders again: the first renames the artist folders, the second
    // merges them away.
    for (bool merge : {false, true}) {
        SCOPED_TRACE(merge);
        Sql("DELETE FROM Folders WHERE ParentID<>-1");
        Sql("DELETE FROM Criteria");
        const long long byGenre = Folder(31, root, "By genre", 0, 0, 7);
        const long long playlist = Folder(30, root, "Playlist");
        const long long beside = Folder(30, playlist, "A");
        // Genre first, artist below it: the artist level is one step down.
        auto genre = std::make_unique<CDBCriteria>();
        // The outer criterion is level 0 and its child, of type 4, is level 1. That is the level
        // FindCriteriaLevel must return below, and the depth at which folders may be changed.
        genre->Type = 3;
        genre->Operand = 1;
        genre->Child = std::make_unique<CDBCriteria>();
        genre->Child->Type = 4;
        genre->Child->Operand = 1;
        CDBCriteriaList criteria;
        criteria.push_back(std::move(genre));
        db->AddFolderCriteria(criteria, byGenre);
        const long long jazz = Folder(31, byGenre, "Jazz", 0, 0, 8);
        const long long rock = Folder(31, byGenre, "Rock", 0, 0, 8);
        const long long jazzA = Folder(31, jazz, "A", 0, 0, 8);
        const long long rockA = Folder(31, rock, "A", 0, 0, 8);
        const long long rockC = Folder(31, rock, "C", 0, 0, 8);
        Open();
        ASSERT_EQ(CFolderTreeCommands::FindCriteriaLevel(*Tree()->FindItem(byGenre)->folder, 4), 1);
        // Renames "A" to "B" at the level of type 4, below every genre. With merge set, the
        // folders titled "A" are deleted instead.
        TreeCommands().UpdateMetadataFolders("A", "B", 4, merge);
        for (long long id : {jazzA, rockA}) {
            if (merge) {
                EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(id)), 0);
                EXPECT_EQ(Tree()->FindItem(id), nullptr);
            } else {
                EXPECT_EQ(Text("SELECT Title FROM Folders WHERE ID=" + std::to_string(id)), "B");
                EXPECT_EQ(Tree()->FindItem(id)->folder->Title, "B");
            }
        }
        EXPECT_EQ(Text("SELECT Title FROM Folders WHERE ID=" + std::to_string(rockC)), "C");
        // The same title under an ordinary playlist: matching on the title alone would wrongly
        // change this folder too.
        EXPECT_EQ(Text("SELECT Title FROM Folders WHERE ID=" + std::to_string(beside)), "A") << "not a tree's level";
        // One row for each parent whose children changed, Jazz and Rock, although the call named
        // neither of them.
        EXPECT_EQ(Number("SELECT COUNT(*) FROM UpdateIDs WHERE FolderID IN (" + std::to_string(jazz) + "," +
                             std::to_string(rock) + ")",
                         helper->GetConnection()),
                  2);
        // These rows are read through the helper's connection and are not among the deletes at the
        // top of the loop, so they are cleared here for the second pass.
        Sql("DELETE FROM UpdateIDs", helper->GetConnection());
        frame.reset();
    }
}

TEST_F(FolderTreeCommands, PropertiesOfAGeneratedFolderEditItsTree) {
    const long long byArtist = Folder(31, root, "By artist", 0, 0, 7);
    const long long level = Folder(31, byArtist, "A", 0, 0, 8);
    // The generated child is selected, yet Properties has to open for the folder at the top of its
    // tree, as the recorded dialog name shows.
    Open(level);
    Tree()->setFocus();
    libraryDialogs->fillFolder = [](CDBItemFolder& folder) { folder.Title = "Artists"; };
    libraryDialogs->results = {{true, true, false, {}}};
    Run(CommandId::kProperties);
    EXPECT_EQ(libraryDialogs->opened, std::vector<std::string>{"DynamicTree " + std::to_string(byArtist)});
    EXPECT_EQ(Text("SELECT Title FROM Folders WHERE ID=" + std::to_string(byArtist)), "Artists");
    EXPECT_EQ(Text("SELECT Title FROM Folders WHERE ID=" + std::to_string(level)), "A");
}

TEST_F(FolderTreeCommands, ShuffleAsksFirstUnlessTheFolderIsRandom) {
    const long long list = Folder(30, root, "List");
    // With 30 files there are 30! possible orders, so a shuffle giving back the old order by
    // chance is out of the question in practice.
    for (int i = 0; i < 30; ++i) File(11, list, "f" + std::to_string(i));
    Open(list);
    const std::string before = FolderFiles(list);

    Run(CommandId::kShuffleFolder);  // answered Cancel
    // The default button has the same id, 101, that is given below as the answer to go ahead.
    EXPECT_EQ(dialogs->specs.back().defaultId, 101);
    EXPECT_EQ(Number("SELECT SortAttribute FROM Folders WHERE ID=" + std::to_string(list)), 0);
    EXPECT_EQ(FolderFiles(list), before);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM UpdateIDs", helper->GetConnection()), 0);

    dialogs->answers = {101};
    Run(CommandId::kShuffleFolder);
    // Agreeing also marks the folder as random with sort attribute 201, and this is why the last
    // run asks nothing.
    EXPECT_EQ(Number("SELECT SortAttribute FROM Folders WHERE ID=" + std::to_string(list)), 201);
    const std::string shuffled = FolderFiles(list);
    EXPECT_NE(shuffled, before);
    // The shuffle reorders the links, and their number must not change.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(list)), 30);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM UpdateIDs WHERE FolderID=" + std::to_string(list), helper->GetConnection()),
              1);

    // Already random: no question.
    const size_t asked = dialogs->specs.size();
    Run(CommandId::kShuffleFolder);
    EXPECT_EQ(dialogs->specs.size(), asked);
    // A folder that is already random gets a new order each time the command runs, not just the
    // first.
    EXPECT_NE(FolderFiles(list), shuffled);
}

TEST_F(FolderTreeCommands, ExternalPlaylistKindFollowsTheExtension) {
    // The extension is compared without regard to case but as a whole: m3u8 is not taken for m3u.
    // An unknown or empty extension returns the second argument, here 99.
    const std::pair<const char*, int> cases[] = {{"/p/a.xml", 13}, {"/p/a.PLS", 14},  {"/p/a.m3u", 15},
                                                 {"/p/a.Wpl", 16}, {"/p/a.m3u8", 99}, {"", 99}};
    for (const auto& [path, subtype] : cases)
        EXPECT_EQ(CFolderTreeCommands::ExternalPlaylistSubtype(path, 99), subtype) << path;

    const long long parent = Folder(30, root, "Lists");
    Open(parent);
    RecordWalks();
    auto folder = std::make_unique<CDBItemFolder>();
    folder->ParentID = parent;
    folder->Title = folder->SortTitle = "Party";
    // The command takes over ownership of the folder, so the test finds it again only by the id
    // returned.
    const long long id =
        TreeCommands().AddExternalPlaylist(std::move(folder), "/p/party.M3U", Tree()->FindItem(parent));
    ASSERT_GT(id, 0);
    // Type and subtype in one number: type 33 times 100 plus subtype 15, for the extension M3U,
    // gives 3315.
    EXPECT_EQ(Number("SELECT Type*100+Subtype FROM Folders WHERE ID=" + std::to_string(id)), 3315);
    ASSERT_EQ(walks.size(), 1u);
    EXPECT_EQ(walks[0].kind, CFolderTreeCommands::Walk::kPlaylist);
    EXPECT_NE(Tree()->FindItem(id), nullptr);
}

TEST_F(FolderTreeCommands, PredefinedPlaylistIsMadeUnderTheSelectionWithItsRating) {
    const long long parent = Folder(30, root, "Lists");
    Open(parent);
    // No result has been set for the dialog yet, so this run counts as cancelled and must not
    // leave a row behind.
    Run(CommandId::kAddPredefinedPlaylist);  // cancelled
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(parent)), 0);
    // The 3 is the rating, read back below from the Parental column.
    libraryDialogs->predefined = {true, 1, "Recent", "the latest", 3, false};
    Run(CommandId::kAddPredefinedPlaylist);
    const long long id =
        Number("SELECT ID FROM Folders WHERE ParentID=" + std::to_string(parent) + " AND Title='Recent'");
    ASSERT_GT(id, 0);
    EXPECT_EQ(Number("SELECT Parental FROM Folders WHERE ID=" + std::to_string(id)), 3);
    EXPECT_NE(Tree()->FindItem(id), nullptr);
    EXPECT_EQ(libraryDialogs->opened.back(), "Predefined " + std::to_string(parent));
}

TEST_F(FolderTreeCommands, TranscodeCollectsTheFilesOfTheWholeSubtree) {
    const long long list = Folder(30, root, "List");
    const long long child = Folder(30, list, "Child");
    const long long grandchild = Folder(30, child, "Grandchild");
    const long long outside = Folder(30, root, "Outside");
    const long long a = File(11, list, "a");
    const long long b = File(11, child, "b");
    const long long c = File(11, grandchild, "c");
    // A file beside the selected subtree, which must not be collected.
    File(11, outside, "d");
    Open(list);
    Tree()->setFocus();
    Run(CommandId::kTranscode);
    // The order is checked too: a folder's own files come before those of its sub-folders, level
    // by level down.
    EXPECT_EQ(libraryDialogs->transcodeIDs, (std::vector<long long>{a, b, c}));
}

TEST_F(FolderTreeCommands, ContextMenusHoldTheirKindsCommands) {
    const long long disk = Folder(32, root, "Disk", 0, 0, 4);
    Open(disk);
    EXPECT_EQ(Tree()->ContextMenuId(), 728u);
    Tree()->setFocus();
    // The caller owns the menu, so the test holds it in a unique_ptr.
    std::unique_ptr<QMenu> menu(frame->TreeContextMenu(728));
    // Sends the signal a menu gives just before it opens, so the entries take their enabled state
    // without a menu appearing on screen.
    emit menu->aboutToShow();
    std::vector<std::string> names;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            names.push_back(action->objectName().toStdString() + (action->isEnabled() ? "+" : "-"));
    // Add To Device Queue waits for the playback commands' hook.
    EXPECT_EQ(names, (std::vector<std::string>{"command32867-", "command32786+", "command32870-", "command32818+",
                                               "command32779+", "command32802+"}));
    // Each entry shows its command's picture, as the toolbar and the list's menu do.
    const QAction* toolbar = frame->Action(CommandId::kDelete);
    // Icons without a picture all have the same cache key, so the comparison below would mean
    // nothing if this one were empty.
    ASSERT_FALSE(toolbar->icon().isNull());
    for (QMenu* shown : {menu.get(), frame->ListMenu()})
        for (QAction* action : shown->actions())
            if (CCommand::IdOf(action) != 0)
                EXPECT_EQ(action->icon().cacheKey(), frame->Action(CCommand::IdOf(action))->icon().cacheKey())
                    << action->text().toStdString();
}

}  // namespace
