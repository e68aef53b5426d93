#pragma once
// Drag and drop onto the folder tree: a folder dragged within the tree moves under
// the folder it is dropped on; rows dragged from this program's media list link
// their files to the folder and move their folders under it. A 75 ms timer scrolls
// the tree near its edges, follows the folder under the pointer and opens a folder
// held over its expand button. The tree's events reach this class through an event
// filter, so the view itself only shows; tests call the steps directly.

#include <QObject>
#include <QPoint>
#include <vector>

struct CFolderTreeItem;
class CTesmarinMediaTreeView;
class CTesmarinMediaView;
class QTimer;
class QWidget;

class CFolderTreeDrag : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 75;
    static constexpr int kEdge = 10;         // pixels inside the client area that scroll
    static constexpr int kExpandTicks = 12;  // ticks over an expand button that toggle it
    static constexpr const char* kTreeMime = "application/x-tesmarin-treefolder";

    CFolderTreeDrag(CTesmarinMediaTreeView* tree, CTesmarinMediaView* list);
    ~CFolderTreeDrag() override;

    // Every how many ticks the tree scrolls a line with the pointer this far past the
    // inner border of an edge zone.
    static int ScrollDivisor(int distance);
    static bool IsItemInSubtree(const CFolderTreeItem* item, const CFolderTreeItem* top);
    // Whether a folder may be dropped on (the drag source and its subtree never).
    bool AcceptsTarget(const CFolderTreeItem* target) const;

    // A drag of a tree folder; false (after its notice) for the root, a generated
    // folder or a disk subfolder.
    bool BeginTreeDrag(CFolderTreeItem* node);
    // One tick of the drag timer with the pointer at this point of the viewport.
    void Tick(const QPoint& pointer);
    // The button was released: moves the source under an accepted target.
    void EndTreeDrag();
    // Esc: nothing moves.
    void CancelTreeDrag();
    bool Dragging() const { return m_Dragging; }

    // The media list's row drag.
    void StartDragTimer();
    void StopDragTimer();
    // The effect over the viewport point: none, copy or move.
    Qt::DropAction ListDragOver(const QPoint& pointer, bool control);
    void ListDragLeave() { SetHighlight(0); }
    // Links the dragged files and moves the dragged folders to the highlighted folder.
    bool ListDrop();
    // The list's drag ended: a move takes the files out of the folder they came from.
    void ListDragEnded(Qt::DropAction action);

    // Moves a folder and its subtree under another folder (stored when asked),
    // rebuilding the subtree from the library.
    void MoveFolder(CFolderTreeItem* node, CFolderTreeItem* newParent, bool store);
    void MoveFolder(long long folderID, long long targetID);

    long long Highlighted() const { return m_Highlight; }
    // The frame drawn over the highlighted folder's row (hidden without one).
    QWidget* HighlightFrame() const { return m_Frame; }
    long long DropTarget() const { return m_DropTarget; }
    int Ticks() const { return m_Ticks; }
    QTimer* Timer() const { return m_Timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CFolderTreeItem* ItemAt(const QPoint& pointer) const;
    void SetHighlight(long long folderID);
    void RunTreeDrag(CFolderTreeItem* node);

    CTesmarinMediaTreeView* m_Tree;
    CTesmarinMediaView* m_List;
    QTimer* m_Timer;
    QWidget* m_Frame;
    int m_Ticks = 0;
    bool m_Dragging = false;
    long long m_DragSource = 0;
    long long m_DropTarget = 0;
    long long m_Highlight = 0;
    QPoint m_PressedAt;
    long long m_Pressed = 0;
};
