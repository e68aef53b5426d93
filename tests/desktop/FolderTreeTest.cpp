// The folder tree: the start-up fill and its failures, the order of children,
// the update rows other threads write, Back and Up, menus and icons.
#include <gtest/gtest.h>

#include <QContextMenuEvent>

#include "LibraryFixture.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/DefaultFolderNames.h"
#include "desktop/Base/StringTable.h"
#include "desktop/Library/FolderIcons.h"
#include "platform/runtime/Log.h"

namespace {

using tsm::test::LibraryFixture;

// The tests fill the library first and then call Show(), which reads it into the tree. Changes
// made after that are written to the database, announced with Queue() and taken into the tree by
// OnMsgUpdateFolders(). Tree and library are checked separately, because a folder can be in one
// and not in the other.
class FolderTree : public LibraryFixture {
protected:
    // Titles of a node's children as the tree shows them.
    std::vector<std::string> Children(long long id) {
        // Read from the model and not from the database, so the order is the tree's own, for a
        // collapsed node too.
        std::vector<std::string> titles;
        const QModelIndex parent = tree->Model()->IndexOf(tree->FindItem(id));
        for (int row = 0; row < tree->Model()->rowCount(parent); ++row)
            titles.push_back(tree->Model()->Node(tree->Model()->index(row, 0, parent))->folder->Title);
        return titles;
    }
    void Expand(long long id) { tree->expand(tree->Model()->IndexOf(tree->FindItem(id))); }
    // Writes one update row through the helper connection. The types used here are 1 for a folder
    // added, 2 for one removed, 3 for a new title and 4 for clearing empty generated folders below
    // the given one. The title goes into the statement as it is, so it must not contain a single
    // quote.
    void Queue(long long folder, long long parent, int type, const std::string& title = "t") {
        Sql("INSERT INTO FoldersToProcess VALUES(NULL, " + std::to_string(folder) + ", '" + title + "', " +
                std::to_string(parent) + ", " + std::to_string(type) + ")",
            helper->GetConnection());
    }
    // Counts the rows still waiting. Reading them does not use them up: a row counted here is
    // still handled by the next message.
    int Queued() {
        std::vector<std::unique_ptr<CDBFolderToProcess>> rows;
        helper->GetFoldersToProcess(rows, -1);  // no limit
        return static_cast<int>(rows.size());
    }
    // Both parts are needed: the call must succeed and must also have delivered a folder.
    bool InLibrary(long long id) {
        std::unique_ptr<CDBItemFolder> folder;
        return db->GetItemFolder(id, folder, false, nullptr) && folder;
    }
};

TEST_F(FolderTree, ARootOnlyLibraryShowsTheRootExpandedAndSelected) {
    // Removes every folder but the root, which is the one with parent -1, so that the default
    // folders do not show up in the counts.
    Sql("DELETE FROM Folders WHERE ParentID<>-1");
    // The capture has to exist before Show(), which writes the line checked below.
    tsm::log::Capture log;
    ASSERT_TRUE(Show());
    const CFolderTreeItem* selected = tree->GetSelectedFolderItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->ID(), root);
    EXPECT_TRUE(tree->isExpanded(tree->currentIndex()));
    EXPECT_EQ(tree->Model()->rowCount(tree->currentIndex()), 0);
    // With no folder below the root the count is 0, and the average must read as zero and not come
    // from a division by it.
    EXPECT_EQ(log.Count(300, "0 items (0.000 ms per item)"), 1);
    // Selecting the root at the start is already the first entry of the history that Back walks
    // through.
    EXPECT_EQ(tree->History(), std::vector<long long>{root});
}

TEST_F(FolderTree, NoRootRowStopsWithTheDatabaseError) {
    // Without the root the tree has nothing to start from, so Show() fails and exactly one error
    // is reported.
    Sql("DELETE FROM Folders WHERE ParentID=-1");
    EXPECT_FALSE(Show());
    EXPECT_EQ(dialogs->errors, std::vector<std::string>{"Failed to read the database!"});
}

TEST_F(FolderTree, NaturalOrderUnderTitleSortedAndDiskFoldersFolderOrderElsewhere) {
    const long long disk = Folder(32, root, "Disk", 0, 0, 4);
    // Compared letter by letter, "x 10" would come before "x 2"; natural order compares the
    // numbers, 2 before 10.
    Folder(32, disk, "x 10", 0, 0, 5);
    Folder(32, disk, "x 2", 0, 0, 5);
    // The order numbers of these children contradict their titles: "x 10" has 1 and "x 2" has 2.
    // Getting "x 2" first shows that the title decides here.
    const long long byTitle = Folder(30, root, "By title", 0, 19);
    Folder(30, byTitle, "x 10", 1);
    Folder(30, byTitle, "x 2", 2);
    // The reverse case: "x 10" has order 1 and must come first, although its title would put it
    // second.
    const long long byOrder = Folder(30, root, "By order", 0, 0);
    Folder(30, byOrder, "x 2", 2);
    Folder(30, byOrder, "x 10", 1);
    // Letters beyond ASCII without regard to case, as the lists sort them: an accented
    // capital is no letter of its own that comes before every small one.
    const long long accented = Folder(30, root, "Accented", 0, 19);
    for (const char* title : {"\u00c9z", "\u00e9lan b", "\u00c9lan", "\u00e9a"}) Folder(30, accented, title);
    ASSERT_TRUE(Show());
    // The children are put in order when their parent is expanded, so this has to come before the
    // checks.
    for (long long id : {disk, byTitle, byOrder, accented}) Expand(id);
    EXPECT_EQ(Children(disk), (std::vector<std::string>{"x 2", "x 10"}));
    EXPECT_EQ(Children(byTitle), (std::vector<std::string>{"x 2", "x 10"}));
    EXPECT_EQ(Children(byOrder), (std::vector<std::string>{"x 10", "x 2"}));
    EXPECT_EQ(Children(accented), (std::vector<std::string>{"\u00e9a", "\u00c9lan", "\u00e9lan b", "\u00c9z"}));
}

TEST_F(FolderTree, APlaylistAddedUnderACollapsedParentTakesItsPlaceOnExpansion) {
    const long long parent = Folder(30, root, "Lists", 0, 19);
    Folder(30, parent, "b");
    Folder(30, parent, "c");
    ASSERT_TRUE(Show());
    // Stored after the tree was filled, so the tree learns of it only through the queued row.
    const long long added = Folder(30, parent, "a");
    Queue(added, parent, 1, "a");
    tree->OnMsgUpdateFolders();
    // Under a collapsed parent the new folder is simply put at the end, and the cleared
    // childrenSorted flag leaves the sorting to the next expansion.
    EXPECT_EQ(Children(parent), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_FALSE(tree->FindItem(parent)->childrenSorted);
    Expand(parent);
    EXPECT_EQ(Children(parent), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(FolderTree, UpdateRows) {
    const long long kept = Folder(30, root, "Kept");
    const long long gone = Folder(30, root, "Gone");
    const long long hierarchy = Folder(31, root, "Genres", 0, 0, 7);
    const long long emptyLevel = Folder(31, hierarchy, "Jazz", 0, 0, 8);
    const long long fullLevel = Folder(31, hierarchy, "Rock", 0, 0, 8);
    // Gives Rock a file while Jazz has none; this alone decides which of the two levels survives
    // the clearing below.
    File(10, fullLevel, "song");
    ASSERT_TRUE(Show());

    // A folder whose parent the tree has not got yet waits; once the parent came, it follows.
    const long long parent = Folder(30, kept, "Parent");
    const long long child = Folder(30, parent, "Child");
    // The child's row is written before its parent's on purpose. Its parent is in the library but
    // not in the tree, so the row must stay queued and not be lost.
    Queue(child, parent, 1, "Child");
    tree->OnMsgUpdateFolders();
    EXPECT_EQ(tree->FindItem(child), nullptr);
    EXPECT_EQ(Queued(), 1);
    // This row now stands behind the child's. One message goes through the rows once and in order,
    // so the child is passed over before its parent arrives and needs one more message.
    Queue(parent, kept, 1, "Parent");
    tree->OnMsgUpdateFolders();
    EXPECT_NE(tree->FindItem(parent), nullptr);
    EXPECT_EQ(Queued(), 1) << "the child's row came first and still waited";
    tree->OnMsgUpdateFolders();
    ASSERT_NE(tree->FindItem(child), nullptr);
    EXPECT_EQ(tree->FindItem(child)->parent, tree->FindItem(parent));
    EXPECT_EQ(Queued(), 0);

    // A second row for a folder the tree holds is logged and dropped.
    tsm::log::Capture log;
    // The child came into the tree with the message before, so this row has nothing to add; it
    // must still leave the queue.
    Queue(child, parent, 1, "Child");
    tree->OnMsgUpdateFolders();
    EXPECT_EQ(log.Count(300, "Folder " + std::to_string(child) + " already exists in tree"), 1);
    EXPECT_EQ(Queued(), 0);

    // Removal (written once the folder has left the library, naming it), a new title,
    // and empty generated folders leaving tree and library.
    db->SetFolderTitle(kept, "Renamed");
    db->DeleteFolder(gone, true, true, true);
    Queue(gone, root, 2, "Gone");
    Queue(kept, root, 3);
    // Names the hierarchy and not the empty level: the handler finds the levels without files
    // below it by itself.
    Queue(hierarchy, root, 4);
    tree->OnMsgUpdateFolders();
    EXPECT_EQ(tree->FindItem(gone), nullptr);
    EXPECT_FALSE(InLibrary(gone));
    EXPECT_EQ(tree->Model()->data(tree->Model()->IndexOf(tree->FindItem(kept)), Qt::DisplayRole).toString(), "Renamed");
    EXPECT_EQ(tree->FindItem(emptyLevel), nullptr);
    EXPECT_FALSE(InLibrary(emptyLevel));
    EXPECT_NE(tree->FindItem(fullLevel), nullptr);
    EXPECT_EQ(Queued(), 0);

    // A second message finds nothing to do.
    const size_t folders = tree->Model()->Size();
    tree->OnMsgUpdateFolders();
    EXPECT_EQ(tree->Model()->Size(), folders);
}

// While the tree is open, a folder leaves the library and a newer one takes its id
// (ids are reused): the removal takes the old node only, and the newer folder,
// with its file, stays in the library and comes into the tree.
TEST_F(FolderTree, ARemovalOfAReusedIdTakesOnlyTheOldNode) {
    const long long parent = Folder(32, root, "Disk", 0, 0, 4);
    const long long old = Folder(32, parent, "Old", 0, 0, 5);
    // Stored right after its parent, so it gets the next id; the test relies on this when it
    // writes old + 1.
    Folder(32, old, "Below", 0, 0, 5);
    ASSERT_TRUE(Show());
    // The lower folder goes first. With both gone their ids are free again, and the two folders
    // stored next take them in the same order, which the assertions on the new ids confirm.
    db->DeleteFolder(old + 1, true, true, true);
    db->DeleteFolder(old, true, true, true);
    // The removals are queued with the old titles, ahead of the additions. By the time they are
    // handled, both ids belong to other folders in the library.
    Queue(old, parent, 2, "Old");
    Queue(old + 1, old, 2, "Below");
    // Stored meanwhile under the same ids, with a file.
    ASSERT_EQ(Folder(32, parent, "New", 0, 0, 5), old);
    ASSERT_EQ(Folder(32, root, "Elsewhere", 0, 0, 4), old + 1);
    const long long file = File(11, old, "clip");
    Queue(old, parent, 1, "New");
    Queue(old + 1, root, 1, "Elsewhere");
    // One message handles all four rows: the old nodes go, then "New" comes in under the disk
    // folder and "Elsewhere" under the root, although its id used to stand below the other one.
    tree->OnMsgUpdateFolders();
    ASSERT_NE(tree->FindItem(old), nullptr);
    EXPECT_EQ(tree->FindItem(old)->folder->Title, "New");
    EXPECT_EQ(tree->FindItem(old)->parent, tree->FindItem(parent));
    ASSERT_NE(tree->FindItem(old + 1), nullptr);
    EXPECT_EQ(tree->FindItem(old + 1)->folder->Title, "Elsewhere");
    EXPECT_TRUE(InLibrary(old));
    EXPECT_TRUE(InLibrary(old + 1));
    // The link must survive as well: a removal that deleted from the library by id would have
    // taken the new folder and its file along.
    EXPECT_TRUE(db->IsFileInFolder(file, old));
    EXPECT_EQ(Queued(), 0);

    // A removal naming a folder the library still holds leaves it, in the tree too.
    Queue(parent, root, 2, "Disk");
    tree->OnMsgUpdateFolders();
    EXPECT_NE(tree->FindItem(parent), nullptr);
    EXPECT_TRUE(InLibrary(parent));
    EXPECT_TRUE(db->IsFileInFolder(file, old));
}

TEST_F(FolderTree, ALanguageSwitchRenamesTheDefaultFoldersInTheTree) {
    ASSERT_TRUE(Show());
    long long videos = 0;
    {
        // The cast reads the number at the start of Path, which picks out the default folder by
        // number, whatever its title. The block ends the statement before the folders are renamed
        // through the same database.
        tsm::db::Statement find(db->GetConnection(), "SELECT ID FROM Folders WHERE CAST(Path AS INTEGER)=2");
        ASSERT_TRUE(find.StepRow());
        videos = find.Int64(0);
    }
    ASSERT_NE(tree->FindItem(videos), nullptr) << "a new library has its default folders";
    // Replaces a single string, the one this default folder takes its title from.
    CStringTable::Instance().UsePack({{260, "Meine Videos"}});
    // The first callback rereads the item in the tree for a given id; without it the library would
    // have the new title and the tree the old one.
    CDefaultFolderNames::Apply(
        *db, [&](long long id) { tree->RereadItem(id); }, [] {});
    // The string table is shared by the whole program, so it is put back before the check. The
    // title below stays translated, because it was stored with the folder.
    CStringTable::Instance().UsePack({});
    EXPECT_EQ(tree->Model()->data(tree->Model()->IndexOf(tree->FindItem(videos)), Qt::DisplayRole).toString(),
              "Meine Videos");
}

TEST_F(FolderTree, BackOverThreeFoldersThenDisabledAndUp) {
    const long long a = Folder(30, root, "A");
    const long long b = Folder(30, root, "B");
    const long long c = Folder(30, a, "C");
    ASSERT_TRUE(Show());
    EXPECT_FALSE(tree->CanBack());
    EXPECT_FALSE(tree->CanUp());
    // Together with the root selected at the start the history is now root, A, B, C, so going back
    // gives B, A and root, and then there is nothing left.
    for (long long id : {a, b, c}) tree->SelectFolder(id);
    for (long long expected : {b, a, root}) {
        ASSERT_TRUE(tree->CanBack());
        tree->Back();
        EXPECT_EQ(tree->GetSelectedFolderItem()->ID(), expected);
    }
    EXPECT_FALSE(tree->CanBack());
    // C is reached straight from the root, so the folder visited before and the parent differ:
    // Back would give the root, while Up must give A.
    tree->SelectFolder(c);
    ASSERT_TRUE(tree->CanUp());
    tree->Up();
    EXPECT_EQ(tree->GetSelectedFolderItem()->ID(), a);
}

TEST_F(FolderTree, TheContextMenuFollowsTheSelectedFolderNotThePointer) {
    const long long playlist = Folder(30, root, "Playlist");
    const long long disk = Folder(32, root, "Disk", 0, 0, 4);
    const long long dynamic = Folder(31, root, "Dynamic", 0, 0, 6);
    const long long external = Folder(33, root, "List.m3u", 0, 0, 15);
    ASSERT_TRUE(Show());
    // The menu depends on the kind of folder; disk and external folders share one.
    const std::pair<long long, unsigned> cases[] = {{playlist, 145}, {disk, 728}, {dynamic, 729}, {external, 728}};
    for (const auto& [id, menu] : cases) {
        tree->SelectFolder(id);
        EXPECT_EQ(tree->ContextMenuId(), menu) << id;
    }
    tree->SelectFolder(playlist);
    unsigned shown = 0;
    QObject::connect(tree.get(), &CTesmarinMediaTreeView::ContextMenuRequested,
                     [&](unsigned id, const QPoint&) { shown = id; });
    // The pointer is put on the disk folder's row while the playlist stays selected, so the two
    // possible menus differ: 728 for the row, 145 for the selection.
    const QRect diskRow = tree->visualRect(tree->Model()->IndexOf(tree->FindItem(disk)));
    QContextMenuEvent event(QContextMenuEvent::Mouse, diskRow.center(),
                            tree->viewport()->mapToGlobal(diskRow.center()));
    // Sent to the viewport, where an item view gets its mouse and menu events. The call returns
    // after the event was handled, so the id can be checked at once.
    QCoreApplication::sendEvent(tree->viewport(), &event);
    EXPECT_EQ(shown, 145u);
    EXPECT_EQ(tree->GetSelectedFolderItem()->ID(), playlist);
}

TEST(FolderIcons, IndexTable) {
    // Icons need a running application object, which this test has to provide itself as it uses no
    // fixture.
    tsm::test::EnsureApplication();
    struct Case {
        int type, subtype;
        long long parent, thumbnail;
        bool top;
        int image;
    };
    // The rows show the order of the rules. A top folder, or one with parent 0, gets image 0 even
    // with a thumbnail. Next, a thumbnail chooses by type alone: 31 gives 8, and type 29 falls
    // back to 7 like 30. Without a thumbnail the subtype counts as well: 30 with subtype 2 gives
    // 5, with subtype 0 it gives 1.
    const Case cases[] = {
        {30, 0, -1, 0, true, 0}, {30, 0, -1, 9, true, 0},   {30, 0, 1, 9, false, 7}, {31, 6, 1, 9, false, 8},
        {32, 4, 1, 9, false, 9}, {33, 15, 1, 9, false, 11}, {29, 0, 1, 9, false, 7}, {31, 7, 1, 0, false, 2},
        {32, 5, 1, 0, false, 3}, {33, 13, 1, 0, false, 10}, {30, 1, 1, 0, false, 4}, {30, 2, 1, 0, false, 5},
        {30, 3, 1, 0, false, 6}, {30, 0, 1, 0, false, 1},   {30, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        CDBItemFolder folder;
        folder.Type = c.type;
        folder.Subtype = c.subtype;
        folder.ParentID = c.parent;
        folder.ThumbnailID = c.thumbnail;
        EXPECT_EQ(CFolderIcons::GetFolderImage(folder, c.top), c.image) << c.type << "/" << c.subtype;
        // Every image number in the table must also have an icon behind it, not only be computed
        // correctly.
        EXPECT_FALSE(CFolderIcons::Icon(c.image).isNull());
    }
}

}  // namespace
