/*
 * Shows the library's folders as a tree and keeps it in step with the database. InitialPopulate()
 * reads the folder map once and inserts it recursively; later OnMsgUpdateFolders() works through
 * queued rows that add, remove, reread or recount nodes. A change of the current node runs
 * currentChanged(), which fills the media list through OnRefreshView() and then appends the folder
 * id to the history Back() uses. Nodes hold their own copies of the folder records, so a change in
 * the library shows only once it is copied in. New children of a collapsed node are sorted when it
 * is next expanded.
 */
#include "desktop/Library/TesmarinMediaTreeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/NaturalSort.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/Widgets/DialogService.h"

namespace {
constexpr const char* kTesmarinMediaTreeViewSource = "TesmarinMediaTreeView";
// The splash window shows the fill's progress about 20 times a second.
constexpr long long kProgressIntervalMs = 50;

// Long library updates on the interface thread show the wait cursor.
long long NowMs() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

// Whether the library's folder of an id is still the one a node was made for:
// folder ids are reused once a folder has gone.
bool SameFolder(const CDBItemFolder& library, const CDBItemFolder& shown) {
    return library.Title == shown.Title && library.ParentID == shown.ParentID && library.Type == shown.Type;
}

std::unique_ptr<CDBItemFolder> LibraryFolder(CDB& db, long long folderID) {
    std::unique_ptr<CDBItemFolder> folder;
    if (!db.GetItemFolder(folderID, folder, false, nullptr)) folder.reset();
    return folder;
}
}  // namespace

CTesmarinMediaTreeView::CTesmarinMediaTreeView(QWidget* parent)
    : QTreeView(parent), m_Model(new CFolderTreeModel(this)) {
    DESKTOP_LOG(FINE, kTesmarinMediaTreeViewSource, "CTesmarinMediaTreeView::OnCreate", "Start");
    setObjectName("FolderTree");
    setHeaderHidden(true);
    setModel(m_Model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    connect(this, &QTreeView::expanded, this, &CTesmarinMediaTreeView::OnItemExpanding);
    DESKTOP_LOG(FINE, kTesmarinMediaTreeViewSource, "CTesmarinMediaTreeView::OnCreate", "End");
}

CTesmarinMediaTreeView::~CTesmarinMediaTreeView() = default;

bool CTesmarinMediaTreeView::CompareBySortTitle(const CFolderTreeItem& a, const CFolderTreeItem& b) {
    if (!a.folder || !b.folder) return false;
    // Character by character, as the lists sort: an accented capital is no letter
    // of its own that comes before every small one.
    return NaturalSortCompareUtf8(a.folder->SortTitle.c_str(), b.folder->SortTitle.c_str()) < 0;
}

bool CTesmarinMediaTreeView::CompareByFolderOrder(const CFolderTreeItem& a, const CFolderTreeItem& b) {
    return a.folder->FolderOrder < b.folder->FolderOrder;
}

void CTesmarinMediaTreeView::ShowProgress(bool force) {
    const long long now = NowMs();
    // Unforced calls within 50 ms of the last report are dropped, so a long fill does not spend
    // its time on the splash text. The last time starts at -1000, which lets the first call
    // through.
    if (!m_Progress || (!force && now - m_LastProgressMs < kProgressIntervalMs)) return;
    m_LastProgressMs = now;
    // With 250 of 1000 folders inserted this gives 25.0%. A total of 0 reports 0 instead of being
    // divided by.
    const float percent = m_Total > 0 ? static_cast<float>(m_Inserted) / static_cast<float>(m_Total) * 100.0f : 0.0f;
    m_Progress(QString::fromStdString(
        CDBFuncsFormat::FormatString("%s: %0.1f%%", CMsg(553).c_str(), static_cast<double>(percent))));
}

bool CTesmarinMediaTreeView::InitialPopulate() {
    const char* const function = "CTesmarinMediaTreeView::InitialPopulate";
    DESKTOP_LOG(FINE, kTesmarinMediaTreeViewSource, function, "Start");
    CDB* db = CDB::GetDB(false);
    QElapsedTimer clock;
    clock.start();
    if (m_Progress) m_Progress(QString::fromStdString(CMsg(553)));
    setUpdatesEnabled(false);

    std::unique_ptr<CDBItemFolder> root;
    if (!db->GetRootFolder(root) || !root) {
        DESKTOP_LOG(SEVERE, kTesmarinMediaTreeViewSource, function, "Failed to read the database!");
        CDialogService::Instance().ShowError(this, "Failed to read the database!");
        return false;
    }
    m_Model->BeginFill();
    CFolderTreeItem* rootNode = AddFolderItem(std::move(root), nullptr, false);
    if (!rootNode) {
        m_Model->EndFill();
        DESKTOP_LOG(SEVERE, kTesmarinMediaTreeViewSource, function, "Missing tree root item!");
        CDialogService::Instance().ShowError(this, "Missing tree root item!");
        return false;
    }
    std::map<long long, CDBItemFolderList> tree;
    m_Total = 0;
    m_Inserted = 0;
    db->LoadFolderTree(tree, m_Total);
    if (m_Total > 0) PopulateChildren(rootNode, tree);
    // The top level goes by title whatever order PopulateChildren() chose for it. Setting
    // childrenSorted before the expand() below makes OnItemExpanding() return at once instead of
    // sorting again.
    m_Model->SortChildren(rootNode, CompareBySortTitle);
    rootNode->childrenSorted = true;
    m_Model->EndFill();
    // Forced, since the last folders may have fallen within the 50 ms pause and the splash would
    // then stop short of the final figure.
    ShowProgress(true);
    expand(m_Model->IndexOf(rootNode));
    setUpdatesEnabled(true);
    // Making the root current runs currentChanged(), which fills the media list and puts the root
    // into the Back history. The fill has to be over by then, as the index is taken from the
    // finished model.
    setCurrentIndex(m_Model->IndexOf(rootNode));

    const long long elapsed = clock.elapsed();
    DESKTOP_LOG(FINE, kTesmarinMediaTreeViewSource, function, "End: %lld ms, %d items (%0.03f ms per item)", elapsed,
                m_Total, m_Total < 1 ? 0.0 : static_cast<double>(elapsed) / m_Total);
    return true;
}

void CTesmarinMediaTreeView::PopulateChildren(CFolderTreeItem* node, std::map<long long, CDBItemFolderList>& tree) {
    const auto found = tree.find(node->ID());
    if (found == tree.end()) return;
    // The list leaves the map before the recursion. A parent id is thus used once, and records
    // whose parent ids form a loop cannot make the recursion endless. Lists whose parent is never
    // reached simply remain in the map.
    CDBItemFolderList children = std::move(found->second);
    tree.erase(found);
    CFolderTreeItem* last = nullptr;
    for (auto& child : children) {
        last = AddFolderItem(std::move(child), node, true);
        PopulateChildren(last, tree);
    }
    // The last child decides for the whole group: a FolderOrder above 0 means the children go by
    // their positions, such as 1, 2, 3, while 0 leaves them to their titles. Sorting after the
    // loop spares a sort per insertion.
    if (last) m_Model->SortChildren(node, last->folder->FolderOrder > 0 ? CompareByFolderOrder : CompareBySortTitle);
}

CFolderTreeItem* CTesmarinMediaTreeView::AddFolderItem(std::unique_ptr<CDBItemFolder> folder, CFolderTreeItem* parent,
                                                       bool startUp) {
    if (!folder) return nullptr;
    const int folderOrder = folder->FolderOrder;
    CFolderTreeItem* node = m_Model->Insert(std::move(folder), parent);
    if (startUp) {
        ++m_Inserted;
        ShowProgress(false);
    } else if (parent) {
        // An open parent is sorted at once because its rows can be seen. A closed one is only
        // marked, and OnItemExpanding() sorts it when it is opened, so adding 500 folders under it
        // costs one sort and not 500.
        if (isExpanded(m_Model->IndexOf(parent)))
            m_Model->SortChildren(parent, folderOrder > 0 ? CompareByFolderOrder : CompareBySortTitle);
        else
            parent->childrenSorted = false;
    }
    return node;
}

void CTesmarinMediaTreeView::OnItemExpanding(const QModelIndex& index) {
    CFolderTreeItem* node = m_Model->Node(index);
    // A node already in order is left alone, so closing and opening it again costs nothing until
    // AddFolderItem() clears the flag.
    if (!node || node->childrenSorted || !node->folder) return;
    node->childrenSorted = true;
    CWaitCursor wait;
    // Disk folders go by title whatever their SortAttribute says; other folders follow FolderOrder
    // unless that attribute selects titles.
    const bool byTitle = node->folder->SortAttribute == 19 || node->folder->Type == kDiskFolder;
    m_Model->SortChildren(node, byTitle ? CompareBySortTitle : CompareByFolderOrder);
}

CFolderTreeItem* CTesmarinMediaTreeView::GetSelectedFolderItem() const { return m_Model->Node(currentIndex()); }

void CTesmarinMediaTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Qt calls this for a new current item however it came about: a click, a key or
    // setCurrentIndex() in SelectFolder(). Selecting the folder that is already current does not
    // get here, so it neither refills the list nor adds to the history.
    QTreeView::currentChanged(current, previous);
    OnRefreshView();
    if (const CFolderTreeItem* node = m_Model->Node(current); node && node->folder) m_History.push_back(node->ID());
}

void CTesmarinMediaTreeView::OnRefreshView() {
    if (!m_MediaView || !currentIndex().isValid()) return;
    if (const CFolderTreeItem* node = GetSelectedFolderItem(); node && node->folder)
        m_MediaView->PopulateView(node->folder.get());
    else
        DESKTOP_LOG(SEVERE, kTesmarinMediaTreeViewSource, "CTesmarinMediaTreeView::OnRefreshView",
                    "Tree item not found!");
}

void CTesmarinMediaTreeView::SelectFolder(long long folderID) {
    CFolderTreeItem* node = FindItem(folderID);
    if (!node) return;
    const QModelIndex index = m_Model->IndexOf(node);
    setCurrentIndex(index);
    expand(index);
    scrollTo(index);
}

// Steps back one folder without letting the step itself lengthen the history. With [1, 5, 9] the 9
// is dropped and 5 is selected, whereupon currentChanged() appends it again: [1, 5, 5]. Erasing
// the entry at the remembered place leaves [1, 5]. If folder 5 has gone from the tree, nothing is
// appended and the erase removes its stale entry, leaving [1].
void CTesmarinMediaTreeView::Back() {
    if (m_History.size() < 2) return;
    m_History.pop_back();
    const size_t read = m_History.size() - 1;
    const long long target = m_History[read];
    if (target > 0) SelectFolder(target);
    m_History.erase(m_History.begin() + static_cast<long>(read));
}

bool CTesmarinMediaTreeView::CanUp() const {
    const CFolderTreeItem* node = GetSelectedFolderItem();
    return node && node->parent && node->parent->folder;
}

void CTesmarinMediaTreeView::Up() {
    if (CanUp()) SelectFolder(GetSelectedFolderItem()->parent->ID());
}

void CTesmarinMediaTreeView::UpdateItem(CFolderTreeItem* node) {
    if (!node) return;
    m_Model->Changed(node);
    // Siblings follow their titles, as the tree's own text sort orders them.
    if (node->parent)
        m_Model->SortChildren(node->parent, [](const CFolderTreeItem& a, const CFolderTreeItem& b) {
            return QString::compare(QString::fromStdString(a.folder->Title), QString::fromStdString(b.folder->Title),
                                    Qt::CaseInsensitive) < 0;
        });
}

void CTesmarinMediaTreeView::RereadItem(long long folderID) {
    CFolderTreeItem* node = FindItem(folderID);
    CDB* db = CDB::GetDB(false);
    if (!node || !node->folder || !db) return;
    // The node's record is the tree's own copy: take the new title and picture
    // from the library, or the item would never change.
    std::unique_ptr<CDBItemFolder> fresh;
    // The fields are copied into the existing record, so pointers to it stay good and its counts
    // remain those the list gave. If the read fails, the node keeps its old values and is merely
    // announced as changed and sorted again.
    if (db->GetItemFolder(folderID, fresh, false, nullptr) && fresh) {
        node->folder->Title = fresh->Title;
        node->folder->SortTitle = fresh->SortTitle;
        node->folder->ThumbnailID = fresh->ThumbnailID;
    }
    UpdateItem(node);
}

bool CTesmarinMediaTreeView::SelectedFolderChangedInLibrary() {
    CFolderTreeItem* node = GetSelectedFolderItem();
    CDB* db = CDB::GetDB(false);
    if (!node || !node->folder || !db) return false;
    CDBItemFolder& folder = *node->folder;
    // The node keeps counting what the list shows: the status bar shows the list's figures.
    const LibraryCounts shown{folder.ID, folder.ChildFolderCount, folder.ChildFileCount};
    // The first look at another folder starts from what the list shows, so a difference from the
    // library at that moment already counts as a change.
    if (m_LibraryCounts.folderID != folder.ID) m_LibraryCounts = shown;
    // The count is written into the record itself, so the figures saved above are put back right
    // after. Say the list shows 12 files and a scan has made them 15: the first call remembers 15
    // and returns true, the next compares 15 with 15 and returns false, so one growth causes one
    // refill.
    db->GetItemChildrenCount(&folder, static_cast<const CDBDevice*>(nullptr));
    const LibraryCounts library{folder.ID, folder.ChildFolderCount, folder.ChildFileCount};
    folder.ChildFolderCount = shown.folders;
    folder.ChildFileCount = shown.files;
    if (library.folders == m_LibraryCounts.folders && library.files == m_LibraryCounts.files) return false;
    m_LibraryCounts = library;
    return true;
}

void CTesmarinMediaTreeView::SetFolderItemCounts(long long folderID, int folders, int files) {
    if (CFolderTreeItem* node = FindItem(folderID); node && node->folder) {
        node->folder->ChildFolderCount = folders;
        node->folder->ChildFileCount = files;
    }
}

void CTesmarinMediaTreeView::DeleteFolderItem(CFolderTreeItem* node, bool deleteRow, bool deleteFilesOnlyHere,
                                              bool deleteAllFiles) {
    DeleteFolderItem(node, deleteRow, deleteFilesOnlyHere, deleteAllFiles, [](const CFolderTreeItem&) { return true; });
}

void CTesmarinMediaTreeView::DeleteFolderItem(CFolderTreeItem* node, bool deleteRow, bool deleteFilesOnlyHere,
                                              bool deleteAllFiles,
                                              const std::function<bool(const CFolderTreeItem&)>& touchLibrary) {
    if (!node) return;
    // Removing a child takes it out of node->children, so the walk runs over a copy of the
    // pointers. The children are dealt with before the folder that holds them.
    std::vector<CFolderTreeItem*> children;
    for (auto& child : node->children) children.push_back(child.get());
    for (CFolderTreeItem* child : children)
        DeleteFolderItem(child, deleteRow, deleteFilesOnlyHere, deleteAllFiles, touchLibrary);
    // The node is unlinked before the library call but removed only after it, because the callback
    // and node->ID() still need its record.
    if (deleteRow) m_Model->Unlink(node);
    if (touchLibrary(*node))
        CDB::GetDB(false)->DeleteFolder(node->ID(), deleteRow, deleteFilesOnlyHere, deleteAllFiles);
    if (deleteRow) m_Model->Remove(node);
}

void CTesmarinMediaTreeView::RemoveGoneFolder(const CDBFolderToProcess& notice, CDB& db) {
    // The notice names its folder by id, title and parent, and was written once the
    // folder had left the library. It may have waited while the desktop was closed,
    // and the id may since belong to a newer folder, which must stay with its files:
    // only the node of the named folder goes, and only when the library no longer
    // holds that folder.
    CFolderTreeItem* node = FindItem(notice.FolderID);
    if (!node || !node->folder || node->folder->Title != notice.Path || node->folder->ParentID != notice.ParentID)
        return;
    if (const auto held = LibraryFolder(db, notice.FolderID); held && SameFolder(*held, *node->folder)) return;
    // Below it too, a node whose id the library gives to another folder now only
    // leaves the tree.
    DeleteFolderItem(node, true, true, false, [&db](const CFolderTreeItem& shown) {
        const auto held = LibraryFolder(db, shown.ID());
        return !held || SameFolder(*held, *shown.folder);
    });
}

void CTesmarinMediaTreeView::RefreshGeneratedFolderCounts() {
    CWaitCursor wait;
    CDB* db = CDB::GetDB(false);
    // A copy: the walk goes on while empty folders leave the list.
    std::vector<long long> ids;
    for (const CFolderTreeItem* node : m_Model->Hierarchical()) ids.push_back(node->ID());
    for (long long id : ids) {
        // An id may be gone by now: deleting an empty folder takes the nodes below it along.
        CFolderTreeItem* node = FindItem(id);
        if (!node || node->folder->Subtype != kValueFolder) continue;
        db->GetItemChildrenCount(node->folder.get(), nullptr);
        if (node->folder->ChildFolderCount == 0 && node->folder->ChildFileCount == 0)
            DeleteFolderItem(node, true, false, false);
    }
}

void CTesmarinMediaTreeView::OnMsgUpdateFolders() {
    const char* const function = "CTesmarinMediaTreeView::OnMsgUpdateFolders";
    CDBHelper* helper = CDBHelper::GetDB(false);
    std::vector<std::unique_ptr<CDBFolderToProcess>> rows;
    helper->GetFoldersToProcess(rows, -1);  // no limit
    if (rows.empty()) return;
    CDB* db = CDB::GetDB(false);
    bool countsChanged = false;
    for (const auto& row : rows) {
        // A row is deleted once it has been dealt with. One left in place is read again on the
        // next call, which is how an added folder waits until its record can be read and its
        // parent is in the tree.
        switch (row->ActionType) {
            case CDBFolderToProcess::kFolderAdded: {
                if (FindItem(row->FolderID)) {
                    DESKTOP_LOG(FINE, kTesmarinMediaTreeViewSource, function, "Folder %lld already exists in tree",
                                row->FolderID);
                    helper->DeleteFolderToProcess(row->FolderID);
                    break;
                }
                std::unique_ptr<CDBItemFolder> folder;
                if (!db->GetItemFolder(row->FolderID, folder, false, nullptr) || !folder) break;
                CFolderTreeItem* parent = FindItem(folder->ParentID);
                if (!parent) break;  // the row waits for its parent
                AddFolderItem(std::move(folder), parent, false);
                helper->DeleteFolderToProcess(row->FolderID);
                break;
            }
            case CDBFolderToProcess::kFolderGone:
                RemoveGoneFolder(*row, *db);
                helper->DeleteFolderToProcess(row->FolderID);
                break;
            case CDBFolderToProcess::kFolderChanged:
                RereadItem(row->FolderID);
                helper->DeleteFolderToProcess(row->FolderID);
                break;
            case CDBFolderToProcess::kGeneratedCountsChanged:
                // A recount walks the whole tree, so these rows only raise a flag; however many
                // there are, one recount after the loop serves them all.
                countsChanged = true;
                helper->DeleteFolderToProcess(row->FolderID);
                break;
            default:
                break;
        }
    }
    if (countsChanged) RefreshGeneratedFolderCounts();
}

unsigned CTesmarinMediaTreeView::ContextMenuId() const {
    const CFolderTreeItem* node = GetSelectedFolderItem();
    if (!node || !node->folder) return 0;
    switch (node->folder->Type) {
        case kUserPlaylistFolder:
            return MenuId::kPlaylistFolderMenu;
        case kDynamicFolder:
        case kBrowseContainer:
            return MenuId::kCriteriaFolderMenu;
        case kDiskFolder:
        case kPlaylistFolder:
            return MenuId::kDiskFolderMenu;
        default:
            return 0;
    }
}

void CTesmarinMediaTreeView::mousePressEvent(QMouseEvent* event) {
    // A right click keeps the selection: the list and the history stay as they are,
    // and the menu that follows is the selected folder's.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CTesmarinMediaTreeView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu follows the selected folder, not the one under the pointer.
    if (const unsigned id = ContextMenuId()) emit ContextMenuRequested(id, event->globalPos());
    // Accepted even when no menu is wanted, so the event does not travel on to a parent widget.
    event->accept();
}
