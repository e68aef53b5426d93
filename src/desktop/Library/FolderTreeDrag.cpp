/*
 * Turns the viewport's mouse and drag events into folder moves and file links, in two flows. A
 * drag within the tree runs from eventFilter to RunTreeDrag, whose nested loop lets Tick choose
 * m_DropTarget; the folder moves only after that loop returns, in EndTreeDrag. A drag from the
 * media list marks a folder in ListDragOver, acts on the mark in ListDrop and takes moved files
 * out of their old folder in ListDragEnded. Folders are held by id between events and looked up
 * again, because MoveFolder replaces their nodes.
 */
#include "desktop/Library/FolderTreeDrag.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Base/DesktopSide.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Library/FolderIcons.h"
#include "desktop/Library/LibraryFolderCommands.h"
#include "desktop/Library/MediaListMime.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/Widgets/DialogService.h"

namespace {
using tsm::desktop::kServerFlag;

// Computed, from disk or from a playlist file: never a drop target.
bool RefusesDrops(const CFolderTreeItem* node) {
    // Type alone decides, so hierarchical trees and their value folders, which are dynamic too,
    // are refused whatever their Subtype. The node must have a record; callers test that first.
    const int type = node->folder->Type;
    return type == kDynamicFolder || type == kDiskFolder || type == kPlaylistFolder;
}
}  // namespace

CFolderTreeDrag::CFolderTreeDrag(CTesmarinMediaTreeView* tree, CTesmarinMediaView* list)
    : QObject(tree), m_Tree(tree), m_List(list), m_Timer(new QTimer(this)), m_Frame(new QFrame(tree->viewport())) {
    // The drop highlight: a frame over the row, letting the pointer through.
    auto* frame = static_cast<QFrame*>(m_Frame);
    frame->setFrameShape(QFrame::Box);
    frame->setObjectName("DropHighlight");
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->hide();
    m_Timer->setInterval(kTimerMs);
    // The cursor is polled because a pointer at rest or outside the viewport sends no move events,
    // yet the tree must go on scrolling.
    connect(m_Timer, &QTimer::timeout, this, [this] { Tick(m_Tree->viewport()->mapFromGlobal(QCursor::pos())); });
    m_Tree->viewport()->setAcceptDrops(true);
    // A scroll area gets its mouse and drag events on the viewport, so both the drop flag and the
    // filter belong there, not on the tree itself.
    m_Tree->viewport()->installEventFilter(this);
}

CFolderTreeDrag::~CFolderTreeDrag() = default;

// Distances 0 to 19 give 6, one step in 450 ms; 40 gives 4; from 100 on the result is 1, a step on
// each tick. The outer clamp keeps it above zero, as Tick uses it as the right side of a modulo.
int CFolderTreeDrag::ScrollDivisor(int distance) { return std::max(1, 6 - std::max(0, distance) / 20); }

// Climbs the parent links from the item. An item counts as part of its own subtree, so a drop of a
// folder on itself is refused as well; a null item gives false.
bool CFolderTreeDrag::IsItemInSubtree(const CFolderTreeItem* item, const CFolderTreeItem* top) {
    for (; item; item = item->parent)
        if (item == top) return true;
    return false;
}

bool CFolderTreeDrag::AcceptsTarget(const CFolderTreeItem* target) const {
    if (!target || !target->folder || RefusesDrops(target)) return false;
    // Moving a folder below itself would cut the branch off from the root. Without a drag source,
    // or when its id is no longer in the tree, only the target's kind counts.
    const CFolderTreeItem* source = m_DragSource > 0 ? m_Tree->FindItem(m_DragSource) : nullptr;
    return !source || !IsItemInSubtree(target, source);
}

void CFolderTreeDrag::SetHighlight(long long folderID) {
    // The id is kept even when the frame hides because the row has no rectangle, as under a
    // collapsed parent. ListDrop goes by this id, not by the frame.
    m_Highlight = folderID;
    const CFolderTreeItem* node = folderID > 0 ? m_Tree->FindItem(folderID) : nullptr;
    const QRect row = node ? m_Tree->visualRect(m_Tree->Model()->IndexOf(node)) : QRect();
    if (row.isEmpty()) return m_Frame->hide();
    m_Frame->setGeometry(row);
    m_Frame->show();
}

CFolderTreeItem* CFolderTreeDrag::ItemAt(const QPoint& pointer) const {
    return m_Tree->Model()->Node(m_Tree->indexAt(pointer));
}

void CFolderTreeDrag::StartDragTimer() { m_Timer->start(); }
void CFolderTreeDrag::StopDragTimer() { m_Timer->stop(); }

bool CFolderTreeDrag::BeginTreeDrag(CFolderTreeItem* node) {
    // State of an earlier drag goes first, so a refused start leaves neither a source nor a target
    // behind.
    m_Dragging = false;
    m_DragSource = node ? node->ID() : 0;
    m_DropTarget = 0;
    if (!node || !node->folder) return false;
    if (node->folder->ParentID == -1 || node->folder->Subtype == kValueFolder ||
        node->folder->Subtype == kDiskSubfolder) {
        TaskDialogContent spec;
        spec.icon = TaskDialogContent::kWarning;
        spec.mainInstruction = CMsg(61706);
        CDialogService::Instance().ShowTaskDialog(m_Tree, spec);
        m_DragSource = 0;
        return false;
    }
    StartDragTimer();
    m_Dragging = true;
    return true;
}

void CFolderTreeDrag::Tick(const QPoint& pointer) {
    ++m_Ticks;
    const QRect client = m_Tree->viewport()->rect();
    QScrollBar* vertical = m_Tree->verticalScrollBar();
    const int top = client.top() + kEdge, bottom = client.bottom() - kEdge;
    // With a viewport 300 pixels high the zones are y below 10 and y above 289. At y = 339 the
    // distance is 50 and the divisor 4, so the tree scrolls on every fourth tick.
    if (pointer.y() < top || pointer.y() > bottom) {
        const bool up = pointer.y() < top;
        const int divisor = ScrollDivisor(up ? top - pointer.y() : pointer.y() - bottom);
        // In an edge zone the target changes only on a tick that scrolls; between two steps the
        // last one stays.
        if (m_Ticks % divisor == 0) {
            vertical->setValue(vertical->value() + (up ? -vertical->singleStep() : vertical->singleStep()));
            // The edge's row after the step becomes the target, as the pointer sits on it.
            CFolderTreeItem* edge = ItemAt(up ? QPoint(client.left() + 1, client.top() + 1)
                                              : QPoint(client.left() + 1, client.bottom() - 1));
            m_DropTarget = edge && AcceptsTarget(edge) ? edge->ID() : 0;
            SetHighlight(m_DropTarget);
        }
    } else {
        CFolderTreeItem* hit = ItemAt(pointer);
        // Over empty space nothing changes and the last target stays, while a row that refuses
        // drops clears it.
        if (hit && hit->folder) {
            m_DropTarget = AcceptsTarget(hit) ? hit->ID() : 0;
            SetHighlight(m_DropTarget);
        }
    }
    QScrollBar* horizontal = m_Tree->horizontalScrollBar();
    // Sideways the tree scrolls a step on each tick, and only while the pointer is inside the
    // viewport; up and down it also scrolls with the pointer outside.
    if (client.contains(pointer)) {
        if (pointer.x() < client.left() + kEdge && horizontal->value() > horizontal->minimum())
            horizontal->setValue(horizontal->value() - horizontal->singleStep());
        else if (pointer.x() > client.right() - kEdge && horizontal->value() < horizontal->maximum())
            horizontal->setValue(horizontal->value() + horizontal->singleStep());
    }
    // Held over a target's expand button, the target opens (and closes again) every 12 ticks.
    CFolderTreeItem* target = m_DropTarget > 0 ? m_Tree->FindItem(m_DropTarget) : nullptr;
    // Twelve ticks are 900 ms. The count runs on through the whole drag and is not restarted at a
    // new target, so the first toggle can come sooner.
    if (target && !target->children.empty() && m_Ticks % kExpandTicks == 0) {
        const QModelIndex index = m_Tree->Model()->IndexOf(target);
        const QRect row = m_Tree->visualRect(index);
        // The button lies in the indentation left of the row's rectangle. With a row starting at
        // 40 and an indentation of 20, x from 20 to 39 counts; the contains test checks the height
        // only.
        const bool onButton = row.contains(QPoint(row.left(), pointer.y())) && pointer.x() < row.left() &&
                              pointer.x() >= row.left() - m_Tree->indentation();
        if (onButton) m_Tree->setExpanded(index, !m_Tree->isExpanded(index));
    }
}

void CFolderTreeDrag::EndTreeDrag() {
    // Only a drag that BeginTreeDrag accepted can move anything, and a second call does nothing.
    if (!m_Dragging) return;
    m_Dragging = false;
    CFolderTreeItem* source = m_DragSource > 0 ? m_Tree->FindItem(m_DragSource) : nullptr;
    CFolderTreeItem* target = m_DropTarget > 0 ? m_Tree->FindItem(m_DropTarget) : nullptr;
    // Both nodes are looked up anew and the target is tested again, since the tree may have
    // changed while the drag ran. After MoveFolder the source pointer is dead.
    if (source && target && AcceptsTarget(target)) {
        CWaitCursor wait;
        MoveFolder(source, target, true);
        m_Tree->OnRefreshView();
    }
    m_DropTarget = 0;
    SetHighlight(0);
    StopDragTimer();
}

void CFolderTreeDrag::CancelTreeDrag() {
    m_Dragging = false;
    m_DropTarget = 0;
    SetHighlight(0);
    StopDragTimer();
}

Qt::DropAction CFolderTreeDrag::ListDragOver(const QPoint& pointer, bool control) {
    if (!m_List || (m_List->DraggedFiles().empty() && m_List->DraggedFolders().empty())) return Qt::IgnoreAction;
    CFolderTreeItem* target = ItemAt(pointer);
    if (!target || !target->folder) {
        SetHighlight(0);
        return Qt::IgnoreAction;
    }
    // Files cannot be taken out of a computed, disk or playlist folder, so a drag from one is a
    // copy even without Ctrl.
    const CFolderTreeItem* shown = m_Tree->FindItem(m_List->DragSourceFolder());
    const bool copyOnly = shown && shown->folder && RefusesDrops(shown);
    if (RefusesDrops(target) || target->ID() == m_List->DragSourceFolder()) return Qt::IgnoreAction;
    SetHighlight(target->ID());
    // Bringing the rows above and below into view lets the user reach folders beyond the visible
    // part, one row with each move event.
    const QModelIndex index = m_Tree->Model()->IndexOf(target);
    m_Tree->scrollTo(m_Tree->indexAbove(index));
    m_Tree->scrollTo(m_Tree->indexBelow(index));
    return control || copyOnly ? Qt::CopyAction : Qt::MoveAction;
}

bool CFolderTreeDrag::ListDrop() {
    // The target is read before the highlight is cleared, because clearing it also wipes
    // m_Highlight.
    CFolderTreeItem* target = m_Highlight > 0 ? m_Tree->FindItem(m_Highlight) : nullptr;
    SetHighlight(0);
    if (!target || !target->folder || RefusesDrops(target) || !m_List) return false;
    CDB* db = CDB::GetDB(kServerFlag);
    const int targetLevel = db->GetFolderParental(target->ID());
    bool below = false;
    // One file rated below the folder is enough to ask, and the question comes once for the whole
    // drop, before anything is stored.
    for (long long id : m_List->DraggedFiles())
        if (id > 0 && db->GetFileParental(id) < targetLevel) below = true;
    // -1 means that ratings stay as they are. With a folder level of 3 and files at 1 and 4, the
    // accepted change raises the first to 3 and leaves the second.
    int raiseTo = -1;
    if (below) {
        TaskDialogContent spec;
        spec.mainInstruction = CMsg(61707);
        spec.content = CMsg::Format(61708, {CDBFuncsItemTypes::GetParentalRatingName(targetLevel)});
        enum : int { kChangeFileRating = 101, kIgnoreFileRating = 102 };
        spec.buttons = {{kChangeFileRating, CMsg(61709)}, {kIgnoreFileRating, CMsg(61710)}};
        spec.defaultId = kChangeFileRating;
        spec.cancellable = false;
        if (CDialogService::Instance().ShowTaskDialog(m_Tree, spec) == kChangeFileRating) raiseTo = targetLevel;
    }
    CDBCriteriaQueue* criteria = CLibraryThreads::OfApp().criteria;
    for (long long id : m_List->DraggedFiles()) {
        if (id <= 0) continue;
        db->AddFileToFolder(id, target->ID());
        if (raiseTo >= 0 && db->GetFileParental(id) < raiseTo) {
            db->SetFileParental(id, raiseTo);
            // A new rating can change which criteria folders the file belongs to, so it is queued
            // for evaluation; without a running queue this step is skipped.
            if (criteria) criteria->AddItem(id, 0);
        }
    }
    const long long targetID = target->ID();
    for (long long id : m_List->DraggedFolders())
        if (id > 0) MoveFolder(id, targetID);
    return true;
}

void CFolderTreeDrag::ListDragEnded(Qt::DropAction action) {
    StopDragTimer();
    // A copy ends here and keeps both links. For a move this must run after ListDrop, which has
    // already made the new link.
    if (action != Qt::MoveAction || !m_List) return;
    // The drop linked the files to their new folder; a move takes them out of the old one.
    const long long source = m_List->DragSourceFolder();
    CDB* db = CDB::GetDB(kServerFlag);
    if (source > 0)
        for (long long id : m_List->DraggedFiles())
            if (id > 0) db->RemoveFileFromFolder(id, source);
    m_List->PopulateView(nullptr);
}

// Builds a new node under the new parent instead of hanging the old one there, then deletes the
// old one. Pointers to the node or its descendants are invalid afterwards; ids stay good.
void CFolderTreeDrag::MoveFolder(CFolderTreeItem* node, CFolderTreeItem* newParent, bool store) {
    if (!node || !newParent || !node->folder || IsItemInSubtree(newParent, node)) return;
    CDB* db = CDB::GetDB(kServerFlag);
    // Only the top folder's parent is stored. The folders below keep their parent ids, so the
    // recursive calls pass false.
    if (store) {
        db->SetFolderParent(node->ID(), newParent->ID());
        node->folder->ParentID = newParent->ID();
    }
    // Frees the id before the new node registers under it, so that a lookup in between cannot
    // return the node about to go.
    m_Tree->Model()->Unlink(node);
    std::unique_ptr<CDBItemFolder> fresh;
    // If the library gives no record, nothing is rebuilt, and the old node still leaves the tree
    // with all its children.
    if (db->GetItemFolder(node->ID(), fresh, true, nullptr) && fresh) {
        if (fresh->Type == kDynamicFolder) db->GetFolderCriteria(fresh->CriteriaList, fresh.get());
        CFolderTreeItem* moved = m_Tree->AddFolderItem(std::move(fresh), newParent, false);
        // The old children follow one by one; each call takes its child away.
        while (!node->children.empty()) MoveFolder(node->children.front().get(), moved, false);
    }
    // By now the id belongs to the new node. Removal leaves that entry alone, because Unlink
    // erases an id only when it still points to the node given.
    m_Tree->Model()->Remove(node);
}

// Looking both up at each call suits ListDrop's loop, where one move may have rebuilt the node of
// a later folder. An id the tree does not hold gives null and nothing moves.
void CFolderTreeDrag::MoveFolder(long long folderID, long long targetID) {
    MoveFolder(m_Tree->FindItem(folderID), m_Tree->FindItem(targetID), true);
}

void CFolderTreeDrag::RunTreeDrag(CFolderTreeItem* node) {
    if (!BeginTreeDrag(node)) return;
    auto* drag = new QDrag(m_Tree);
    auto* mime = new QMimeData;
    // The drop handler tests only for this format; the folder that moves is the one in
    // m_DragSource.
    mime->setData(kTreeMime, QByteArray::number(node->ID()));
    drag->setMimeData(mime);
    const QIcon icon = m_Tree->Model()->data(m_Tree->Model()->IndexOf(node), Qt::DecorationRole).value<QIcon>();
    drag->setPixmap(icon.pixmap(16, 16));
    drag->setHotSpot(QPoint(-10, -10));
    // Esc ends the drag's own loop with no action.
    if (drag->exec(Qt::MoveAction) == Qt::MoveAction)
        EndTreeDrag();
    else
        CancelTreeDrag();
}

bool CFolderTreeDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_Tree->viewport()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            CFolderTreeItem* node = mouse->button() == Qt::LeftButton ? ItemAt(mouse->position().toPoint()) : nullptr;
            // Only the id is kept until the pointer has moved far enough. The press itself passes
            // on to the view, which still selects the row.
            m_Pressed = node ? node->ID() : 0;
            m_PressedAt = mouse->position().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_Pressed > 0 && (mouse->buttons() & Qt::LeftButton) &&
                (mouse->position().toPoint() - m_PressedAt).manhattanLength() >= QApplication::startDragDistance()) {
                CFolderTreeItem* node = m_Tree->FindItem(m_Pressed);
                // Cleared before the nested drag loop starts, so that later move events cannot
                // start a second drag from the same press.
                m_Pressed = 0;
                RunTreeDrag(node);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_Pressed = 0;
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData()->hasFormat(kTreeMime)) {
                // The timer follows the pointer and keeps the target.
                drag->setDropAction(Qt::MoveAction);
                drag->accept();
                return true;
            }
            // Only this program's own list: the ids are read from it, never from the data.
            const bool ours = drag->source() == m_List && drag->mimeData()->hasFormat(CMediaListMime::kFormat);
            const Qt::DropAction action =
                ours ? ListDragOver(drag->position().toPoint(), drag->modifiers() & Qt::ControlModifier)
                     : Qt::IgnoreAction;
            if (event->type() == QEvent::DragEnter) {
                // Entered once, the moves that follow are answered one by one.
                if (ours)
                    drag->accept();
                else
                    drag->ignore();
            } else if (action == Qt::IgnoreAction) {
                drag->ignore();
            } else {
                drag->setDropAction(action);
                drag->accept();
            }
            // Answered here in full, so the view's own drag handling does not see the event.
            return true;
        }
        case QEvent::DragLeave:
            ListDragLeave();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()->hasFormat(kTreeMime)) {
                // This only sets the result that exec returns to RunTreeDrag. With a target that
                // is a move and EndTreeDrag follows; without one the drag is cancelled.
                drop->setDropAction(m_DropTarget > 0 ? Qt::MoveAction : Qt::IgnoreAction);
                drop->accept();
                return true;
            }
            if (drop->source() == m_List && ListDrop())
                drop->accept();
            else
                drop->ignore();
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
