// Drag and drop onto the folder tree in the main window, driven step by step (the
// offscreen platform has no drag loop): folders that cannot be dragged, the edge
// scrolling's pace, targets refused during a drag, moving a folder with its
// subtree, and rows from the media list: copy or move, the MPAA question, and the
// files leaving their old folder at the end of a move.
#include <gtest/gtest.h>

#include <QTimer>

#include "LibraryCommandsFixture.h"
#include "desktop/Library/FolderTreeDrag.h"

namespace {

using tsm::test::LibraryCommandsFixture;

// Each test plays the drag loop by hand. A folder drag runs BeginTreeDrag, then Tick with a
// viewport point, then EndTreeDrag or CancelTreeDrag. A drag of list rows runs DragRows,
// ListDragOver, ListDrop and ListDragEnded. What came of it is read from the drag object, the tree
// and the database.
class FolderTreeDrag : public LibraryCommandsFixture {
protected:
    // Goes through the frame window, so it can be called only between Open() and the frame's
    // reset.
    CFolderTreeDrag& Drag() { return *frame->TreeDrag(); }
    // The viewport point at the middle of a folder's row.
    QPoint At(long long folder) {
        // A row under a collapsed parent has no rectangle on the viewport, so a subfolder's
        // parents must be expanded before its point is asked for.
        return Tree()->visualRect(Tree()->Model()->IndexOf(Tree()->FindItem(folder))).center();
    }
    void Expand(std::initializer_list<long long> folders) {
        for (long long id : folders) Tree()->expand(Tree()->Model()->IndexOf(Tree()->FindItem(id)));
    }
    // The list's drag of the selected rows, as its drag start fills it.
    void DragRows(std::initializer_list<long long> folders, std::initializer_list<long long> files) {
        SelectRows(folders, files);
        ASSERT_TRUE(List()->BeginDrag());
    }
};

TEST_F(FolderTreeDrag, TheRootAGeneratedFolderAndADiskSubfolderStayPut) {
    const long long tree = Folder(31, root, "By artist", 0, 0, 7);
    // The level lies inside a generated folder, and the folder above it is not among those tried
    // below.
    const long long level = Folder(31, tree, "A", 0, 0, 8);
    const long long disk = Folder(32, root, "Disk", 0, 0, 4);
    const long long sub = Folder(32, disk, "Sub", 0, 0, 5);
    Open();
    // The refusal must come before the drag starts: a warning is shown, the timer stays off, and
    // so no cancel is needed between the rounds.
    for (long long id : {root, level, sub}) {
        EXPECT_FALSE(Drag().BeginTreeDrag(Tree()->FindItem(id))) << id;
        EXPECT_EQ(dialogs->specs.back().mainInstruction, "You cannot drag this folder.");
        EXPECT_EQ(dialogs->specs.back().icon, TaskDialogContent::kWarning);
        EXPECT_FALSE(Drag().Timer()->isActive());
    }
    // The disk folder itself can be dragged, although its subfolder was refused just before.
    EXPECT_TRUE(Drag().BeginTreeDrag(Tree()->FindItem(disk)));
    EXPECT_TRUE(Drag().Timer()->isActive());
    Drag().CancelTreeDrag();
}

TEST_F(FolderTreeDrag, EdgeScrollingGetsFasterWithTheDistance) {
    // The table fits 6 - distance / 20 in whole numbers, but never below 1: 99 gives 6 - 4 = 2,
    // 100 gives 6 - 5 = 1, and 500 stays at 1. A smaller divisor means faster scrolling.
    const std::pair<int, int> table[] = {{0, 6},  {19, 6}, {20, 5}, {39, 5},  {40, 4},
                                         {60, 3}, {80, 2}, {99, 2}, {100, 1}, {500, 1}};
    for (const auto& [distance, divisor] : table)
        EXPECT_EQ(CFolderTreeDrag::ScrollDivisor(distance), divisor) << distance;
}

TEST_F(FolderTreeDrag, RefusedTargetsAndAMoveWithTheWholeSubtree) {
    const long long source = Folder(30, root, "Source");
    const long long child = Folder(30, source, "Child");
    const long long grandchild = Folder(30, child, "Grandchild");
    const long long criteria = Folder(31, root, "Dynamic", 0, 0, 6);
    const long long disk = Folder(32, root, "Disk", 0, 0, 4);
    const long long external = Folder(33, root, "External", 0, 0, 15);
    const long long target = Folder(30, root, "Target");
    // The file sits in the deepest folder, so its count shows later whether the whole subtree came
    // along.
    File(11, grandchild, "deep file");
    Open();
    // Opens the two upper levels so that the child and the grandchild have rows to point at.
    Expand({source, child});
    ASSERT_TRUE(Drag().BeginTreeDrag(Tree()->FindItem(source)));
    // All six are tried within one drag. The last three are the dragged folder and what lies below
    // it, where a drop would tie the subtree into a loop. A drop target of 0 means there is none.
    for (long long refused : {criteria, disk, external, source, child, grandchild}) {
        Drag().Tick(At(refused));
        EXPECT_EQ(Drag().DropTarget(), 0) << refused;
    }
    // Released over a refused folder: nothing moves.
    Drag().EndTreeDrag();
    EXPECT_EQ(Number("SELECT ParentID FROM Folders WHERE ID=" + std::to_string(source)), root);

    // Esc after an accepted target moves nothing either.
    ASSERT_TRUE(Drag().BeginTreeDrag(Tree()->FindItem(source)));
    Drag().Tick(At(target));
    EXPECT_EQ(Drag().DropTarget(), target);
    EXPECT_TRUE(Drag().HighlightFrame()->isVisible());
    // The frame's geometry is compared with a viewport point, so both must use the viewport's
    // coordinates.
    EXPECT_TRUE(Drag().HighlightFrame()->geometry().contains(At(target)));
    // Cancelling has to clear up what the drag left on screen: the frame is hidden and the timer
    // stops, with the parent in the database unchanged.
    Drag().CancelTreeDrag();
    EXPECT_FALSE(Drag().HighlightFrame()->isVisible());
    EXPECT_FALSE(Drag().Timer()->isActive());
    EXPECT_EQ(Number("SELECT ParentID FROM Folders WHERE ID=" + std::to_string(source)), root);

    ASSERT_TRUE(Drag().BeginTreeDrag(Tree()->FindItem(source)));
    Drag().Tick(At(target));
    Drag().EndTreeDrag();
    EXPECT_EQ(Number("SELECT ParentID FROM Folders WHERE ID=" + std::to_string(source)), target);
    // Looked up again by id, because the move builds new items; a pointer taken before the move
    // must not be used here.
    const CFolderTreeItem* moved = Tree()->FindItem(source);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->parent->ID(), target);
    ASSERT_NE(Tree()->FindItem(grandchild), nullptr);
    // Two steps up from the grandchild lead over the child to the source, which must be the very
    // item found above.
    EXPECT_EQ(Tree()->FindItem(grandchild)->parent->parent, moved) << "the subtree was rebuilt under the new item";
    EXPECT_EQ(Tree()->FindItem(grandchild)->folder->ChildFileCount, 1);
    // Only the moved folder's own row gets a new parent; the rows below it keep theirs.
    EXPECT_EQ(Number("SELECT ParentID FROM Folders WHERE ID=" + std::to_string(child)), source);

    // Never under itself, whatever asks.
    Drag().MoveFolder(target, grandchild);
    EXPECT_EQ(Number("SELECT ParentID FROM Folders WHERE ID=" + std::to_string(target)), root);
}

TEST_F(FolderTreeDrag, ListRowsCopyFromADiskFolderAndMoveFromAPlaylist) {
    const long long disk = Folder(32, root, "Disk", 0, 0, 4);
    const long long playlist = Folder(30, root, "Playlist");
    const long long target = Folder(30, root, "Target");
    const long long criteria = Folder(31, root, "Dynamic", 0, 0, 6);
    const long long onDisk = File(11, disk, "on disk");
    const long long inList = File(11, playlist, "in list");
    // The folder opened here is the one the list shows, which makes it the source of the rows
    // dragged next.
    Open(disk);
    DragRows({}, {onDisk});
    EXPECT_EQ(Drag().ListDragOver(At(target), false), Qt::CopyAction) << "a disk folder's files are only copied";
    EXPECT_EQ(Drag().ListDragOver(At(criteria), false), Qt::IgnoreAction);
    EXPECT_EQ(Drag().ListDragOver(At(disk), false), Qt::IgnoreAction) << "the folder shown";
    // The two refusals above do not clear the highlight, so it still names the target accepted
    // first.
    EXPECT_EQ(Drag().Highlighted(), target) << "a refused folder leaves the highlight";

    Select(playlist);
    DragRows({}, {inList});
    EXPECT_EQ(Drag().ListDragOver(At(target), false), Qt::MoveAction);
    // With true as the second argument the same drag over the same folder turns from a move into a
    // copy.
    EXPECT_EQ(Drag().ListDragOver(At(target), true), Qt::CopyAction);
    EXPECT_EQ(Drag().ListDragOver(At(playlist), false), Qt::IgnoreAction);

    // Dropped with move: linked to the target, and out of the playlist when the drag ends.
    EXPECT_EQ(Drag().ListDragOver(At(target), false), Qt::MoveAction);
    EXPECT_TRUE(Drag().ListDrop());
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(target)), 1);
    // The drop only adds the new link. The file is in both folders until ListDragEnded reports a
    // move, which then removes the old link.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(playlist)), 1);
    Drag().ListDragEnded(Qt::MoveAction);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(playlist)), 0);
    EXPECT_EQ(List()->Model()->RecordCount(), 0);
    // Only links were changed: both files are still in the library.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 2);
}

TEST_F(FolderTreeDrag, FilesRatedBelowTheTargetAreRaisedOnlyWhenAsked) {
    // Each answer gets a fresh library and window: 101 raises the files' rating, 102 leaves it.
    for (int answer : {101, 102}) {
        SCOPED_TRACE(answer);
        // The root has parent -1 and stays, because its id is used again below.
        Sql("DELETE FROM Folders WHERE ParentID<>-1");
        Sql("DELETE FROM Files");
        Sql("DELETE FROM FilesToFolders");
        Sql("DELETE FROM CriteriaItemsToProcess", helper->GetConnection());
        const long long shown = Folder(30, root, "Shown");
        const long long rated = Folder(30, root, "Rated");
        db->SetFolderParental(rated, 3);
        const long long a = File(11, shown, "a");
        const long long b = File(11, shown, "b");
        const long long sub = Folder(30, shown, "Sub");
        Open(shown);
        DragRows({sub}, {a, b});
        ASSERT_EQ(Drag().ListDragOver(At(rated), false), Qt::MoveAction);
        // The answer has to be ready before the drop, since the question is asked inside ListDrop.
        dialogs->answers = {answer};
        ASSERT_TRUE(Drag().ListDrop());
        const TaskDialogContent& asked = dialogs->specs.back();
        EXPECT_EQ(asked.mainInstruction, "One or more files have an MPAA rating below that of the target folder.");
        EXPECT_EQ(asked.defaultId, 101);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the text; the rating's name after it is left open.
        EXPECT_EQ(asked.content.rfind("The target folder's MPAA rating is: ", 0), 0u);
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE Parental=3"), answer == 101 ? 2 : 0);
        // Both files are linked to the target whichever answer was given; the question decides
        // only about their rating.
        EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(rated)), 2);
        EXPECT_EQ(Number("SELECT ParentID FROM Folders WHERE ID=" + std::to_string(sub)), rated) << "folders move";
        EXPECT_EQ(Tree()->FindItem(sub)->parent->ID(), rated);
        // Closes the window before the next round empties the tables, so the next Open builds its
        // tree from the new folders.
        frame.reset();
    }
}

}  // namespace
