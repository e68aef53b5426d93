/*
 * Lists the sub-folders and files of the folder selected in the tree, with sorting, filtering,
 * dragging and saved column widths. PopulateView() reads the rows from the database into the model
 * and passes the new counts back to the tree; sorting and filtering then work on the rows in
 * memory. Rows move when that happens, so a selection is carried over by id and never by row
 * number. Streams and metadata are read late: paintEvent() gets them for the visible rows, then
 * starts a timer that prepares the neighbouring rows while the thread is idle.
 */
#include "desktop/Library/TesmarinMediaView.h"

#include <QDrag>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include "core/Database/Main/DB.h"
#include "core/Records/DBFuncsRandomOrder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Library/FileCommands.h"
#include "desktop/Library/LibraryFolderCommands.h"
#include "desktop/Library/MediaListDelegate.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/MediaListScrollBar.h"
#include "desktop/Library/MediaListSelection.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Report/ThumbnailCache.h"
#include "desktop/Widgets/DialogService.h"

namespace {
constexpr const char* kTesmarinMediaViewSource = "TesmarinMediaView";
constexpr int kDefaultWidths[CTesmarinMediaView::kColumns] = {56, 240, 180, 70,  70, 140, 90, 90,  140, 140,
                                                              60, 80,  80,  110, 70, 70,  60, 425, 110, 110};
// Qt reports a column's width all the time the user drags it; it is saved once the drag rests.
constexpr int kSaveWidthsDelayMs = 200;
// Rows above and below those shown whose captions are drawn ahead: a wheel notch.
constexpr int kRowsAhead = 3;
// The longest the list keeps the thread for that at once before input is looked at again.
constexpr int kPrepareSliceMs = 2;
const QString kWidthSection = QStringLiteral("Settings_MainView");

}  // namespace

CTesmarinMediaView::CTesmarinMediaView(QWidget* parent)
    : QTableView(parent),
      m_Model(new CMediaListModel(this)),
      m_Thumbnails(new CThumbnailCache(this)),
      m_SaveWidths(new QTimer(this)),
      m_PrepareAhead(new QTimer(this)) {
    setObjectName("MediaList");
    // Without a model the header has no sections yet, so these two calls only settle
    // m_ColumnWidths, first from the defaults and then from the profile. The sections get their
    // sizes from ApplyColumnWidths() further down, before sectionResized is connected.
    ResetColumnWidths();
    LoadColumnWidths();
    setModel(m_Model);
    m_Selected = std::make_unique<CMediaListSelection>(*this);
    m_Delegate = new CMediaListDelegate(*m_Thumbnails, *m_Model, *horizontalHeader(), this);
    setItemDelegate(m_Delegate);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setVerticalScrollBar(new CMediaListScrollBar(Qt::Vertical, this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(true);
    // The header asks its selection model, on every paint after a change, whether every row holds each of
    // its columns, row by row: 2 million questions with 100,000 rows selected. The list's captions show the
    // sort, never the selection, so the header is given a selection of its own that stays empty.
    header->setSelectionModel(new QItemSelectionModel(m_Model, header));
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &CTesmarinMediaView::OnHeaderMenu);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (column <= 0) return;
        // A click on a new column sorts it ascending, and further clicks on the same column
        // alternate: column 3 goes ascending, descending, ascending. Column 0 holds the thumbnails
        // and does not sort.
        const bool ascending = m_Model->SortColumn() != column || m_Model->SortOrder() == Qt::DescendingOrder;
        OnSortCommand(column, ascending ? kSortAscending : kSortDescending);
    });
    ApplyColumnWidths();
    connect(header, &QHeaderView::sectionResized, this, &CTesmarinMediaView::OnColumnResized);
    m_SaveWidths->setSingleShot(true);
    m_SaveWidths->setInterval(kSaveWidthsDelayMs);
    connect(m_SaveWidths, &QTimer::timeout, this, [this] {
        for (int i = 0; i < kColumns; ++i)
            tsm::desktop::profile::WriteInt(kWidthSection, QStringLiteral("columnWidth_%1").arg(i), m_ColumnWidths[i]);
    });
    m_PrepareAhead->setSingleShot(true);
    // An interval of 0 fires once the pending events have been handled, so preparing rows gives
    // way to input and painting.
    m_PrepareAhead->setInterval(0);
    connect(m_PrepareAhead, &QTimer::timeout, this, &CTesmarinMediaView::PrepareRowsAhead);
    connect(m_Delegate, &CMediaListDelegate::StreamsToggled, this, [this](int row) {
        verticalHeader()->resizeSection(row, m_Delegate->RowHeight(row, verticalHeader()->defaultSectionSize()));
        viewport()->update();
    });
}

CTesmarinMediaView::~CTesmarinMediaView() = default;

void CTesmarinMediaView::UpdateColumnCaptions() { emit m_Model->headerDataChanged(Qt::Horizontal, 1, kColumns - 1); }

void CTesmarinMediaView::ResetColumnWidths() {
    for (int i = 0; i < kColumns; ++i) m_ColumnWidths[i] = kDefaultWidths[i];
    ApplyColumnWidths();
}

void CTesmarinMediaView::LoadColumnWidths() {
    for (int i = 0; i < kColumns; ++i) {
        const int width =
            tsm::desktop::profile::GetInt(kWidthSection, QStringLiteral("columnWidth_%1").arg(i), m_ColumnWidths[i]);
        // A stored width outside 0 to 1024 is ignored and the column keeps the width it had: a
        // stored 2000 for column 1 leaves the default 240.
        if (width >= 0 && width <= 1024) m_ColumnWidths[i] = width;
    }
}

void CTesmarinMediaView::ApplyColumnWidths() {
    m_Model->SetWidths(m_ColumnWidths);
    if (!horizontalHeader() || horizontalHeader()->count() != kColumns) return;
    // OnColumnResized() ignores sizes set while this flag is up. Otherwise setting the columns one
    // by one would throw away the laid-out captions each time and start a save of widths nobody
    // dragged.
    m_Applying = true;
    for (int i = 0; i < kColumns; ++i) setColumnWidth(i, m_ColumnWidths[i]);
    m_Applying = false;
}

void CTesmarinMediaView::OnColumnResized(int column, int oldWidth, int newWidth) {
    if (m_Applying || column < 0 || column >= kColumns || oldWidth == newWidth) return;
    m_ColumnWidths[static_cast<size_t>(column)] = newWidth;
    // The captions depend on the widths: laid out again, nothing read again.
    m_Model->SetWidths(m_ColumnWidths);
    m_Delegate->Forget();
    // Starting a running timer begins its 200 ms again, so a drag that reports a hundred widths is
    // written to the profile once, after the last of them.
    m_SaveWidths->start();
    viewport()->update();
}

void CTesmarinMediaView::AttachQuickFilter(QLineEdit* edit) {
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_Model->SetFilter(text); });
}

void CTesmarinMediaView::PopulateView(const CDBItemFolder* folder) {
    const char* const function = "CTesmarinMediaView::PopulateView";
    if (!folder) {
        // Null means the folder now selected in the tree, shown again. The tree calls back with
        // that folder's record, which is not null, so the two methods do not go round in circles.
        if (m_Tree) m_Tree->OnRefreshView();
        return;
    }
    DESKTOP_LOG(FINER, kTesmarinMediaViewSource, function, "Switching to folder: %lld", folder->ID);
    QElapsedTimer clock;
    clock.start();
    long long keptFolder = 0, keptFile = 0;
    const QModelIndexList selected = selectionModel()->selectedRows();
    // Only a single selected row is carried over to the new content. Its id is copied because the
    // record belongs to the rows that Reset() is about to replace.
    if (selected.size() == 1) {
        if (const CReportRecord* record = m_Model->Record(selected.front().row())) {
            if (record->Folder())
                keptFolder = record->Folder()->ID;
            else if (record->File())
                keptFile = record->File()->ID;
        }
    }
    CWaitCursor wait;
    setUpdatesEnabled(false);
    // A dynamic folder sorted at random shows a new order each time it is shown.
    if (folder->Type == kDynamicFolder) CDBFuncsRandomOrder::DrawRandomSeed(folder->ID);

    CDB* db = CDB::GetDB(false);
    CDBItemFolderList folders;
    CDBListedFiles files;
    unsigned total = 0;
    db->GetItemChildRows(folder->ID, folders, files, total);
    if (m_Tree) {
        // The read has counted the children afresh, so the tree's nodes take their figures from
        // it. This has to happen before Reset(), which takes both lists over and leaves nothing
        // here to count.
        for (const auto& child : folders)
            m_Tree->SetFolderItemCounts(child->ID, child->ChildFolderCount, child->ChildFileCount);
        // The shown folder counts what it lists now.
        m_Tree->SetFolderItemCounts(folder->ID, static_cast<int>(folders.size()), static_cast<int>(files.Size()));
    }
    m_Model->Reset(std::move(folders), std::move(files));
    setUpdatesEnabled(true);

    const int row = keptFolder > 0 ? m_Model->FindFolderRow(keptFolder)
                    : keptFile > 0 ? m_Model->FindFileRow(keptFile)
                                   : -1;
    // The row is -1 when nothing was kept or the item is no longer listed; the new content then
    // starts without a selection.
    if (row >= 0) SelectRow(row, true);
    const long long elapsed = clock.elapsed();
    DESKTOP_LOG(INFO, kTesmarinMediaViewSource, function, "PopulateView: %lld ms, %d items (%0.03f ms per item)",
                elapsed, static_cast<int>(total), total == 0 ? 0.0 : static_cast<double>(elapsed) / total);
}

void CTesmarinMediaView::SelectRow(int row, bool focus) {
    const QModelIndex index = m_Model->index(row, 1);
    // Adds the row to the selection without clearing it, which lets RestoreSelection() build up
    // several rows call by call. The focus is moved with NoUpdate for the same reason: it must not
    // replace what is already selected.
    selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (focus) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollTo(index);
    }
}

void CTesmarinMediaView::OnShowDescriptions() {
    m_ShowDescriptions = !m_ShowDescriptions;
    const int preview = m_ShowDescriptions ? kPreviewHeight : 0;
    // The added height is the strip at the foot of each row into which paintEvent() draws the
    // description, so delegate, row height and painting have to agree on kPreviewHeight.
    m_Delegate->SetPreviewHeight(preview);
    verticalHeader()->setDefaultSectionSize(kRowHeight + preview);
    viewport()->update();
}

void CTesmarinMediaView::OnSortCommand(int column, unsigned command) {
    // Row numbers mean something else after a sort, so the selected files are remembered by id and
    // looked up again at the end. Selected folders are not remembered and lose their selection.
    SaveSelection();
    if (command == kSortAscending || command == kSortDescending) {
        // The header menu passes -1 when it was opened beside the last column. Nothing is sorted
        // then, but the selection still has to be restored, since that also empties the saved ids.
        if (column <= 0 || column >= kColumns) return RestoreSelection();
        const Qt::SortOrder order = command == kSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
        // The rows are in memory: sorting reorders them and reads nothing.
        m_Model->sort(column, order);
        horizontalHeader()->setSortIndicator(column, order);
        // The arrow takes room from the caption: a narrow column grows until its caption shows whole.
        const int needed = horizontalHeader()->sectionSizeHint(column);
        // m_Applying is not set here, so OnColumnResized() treats the growth like a user's drag
        // and the new width is saved.
        if (horizontalHeader()->sectionSize(column) < needed) horizontalHeader()->resizeSection(column, needed);
    } else if (command == kNoSort) {
        m_Model->ClearSort();
        horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    RestoreSelection();
}

void CTesmarinMediaView::OnHeaderMenu(const QPoint& pos) {
    const int column = horizontalHeader()->logicalIndexAt(pos);
    QMenu menu(this);
    menu.addAction(QString::fromStdString(CMsg(102)))->setData(kSortAscending);
    menu.addAction(QString::fromStdString(CMsg(103)))->setData(kSortDescending);
    menu.addAction(QString::fromStdString(CMsg(104)))->setData(kNoSort);
    if (QAction* chosen = menu.exec(horizontalHeader()->mapToGlobal(pos)))
        OnSortCommand(column, chosen->data().toUInt());
}

void CTesmarinMediaView::SaveSelection() {
    m_SavedSelection.clear();
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (const CReportRecord* record = m_Model->Record(index.row()); record && record->File())
            m_SavedSelection.push_back(record->File()->ID);
}

void CTesmarinMediaView::RestoreSelection() {
    selectionModel()->clearSelection();
    bool first = true;
    for (long long id : m_SavedSelection) {
        const int row = id > 0 ? m_Model->FindFileRow(id) : -1;
        if (row < 0) continue;
        // The first file found again takes the focus and is scrolled to; the others only join the
        // selection, or the view would jump from one to the next. Files that are no longer listed
        // are passed over.
        SelectRow(row, first);
        first = false;
    }
    m_SavedSelection.clear();
    viewport()->update();
}

void CTesmarinMediaView::OnReportDblClick(int row) {
    const CReportRecord* record = m_Model->Record(row);
    if (!record) return;
    if (const CDBItemFolder* folder = record->Folder()) {
        // Selecting the folder refills this list, which replaces the record that folder points
        // into, so nothing may use it after this call.
        if (folder->ID > 0 && m_Tree) m_Tree->SelectFolder(folder->ID);
        return;
    }
    const CDBItemFile* file = record->File();
    if (!file) return;
    if (file->Type == kOnlineURL || file->Type == kCapturedStream) {
        // The stream dialogs edit the whole stored row and store what they change; the list then shows it.
        std::unique_ptr<CDBItemFile> stored;
        CDB* db = CDB::GetDB(false);
        if (!db || !db->GetItemFile(file->ID, stored) || !stored) return;
        CLibraryFolderCommands commands(this, CLibraryThreads{});
        if (commands.OnFileProperties(*stored)) PopulateView(nullptr);
        return;
    }
    // Any action but the properties is left to the callback, which gets the file's id; with no
    // callback set the double click does nothing.
    if (const DoubleClickAction action = StoredDoubleClickAction(); action != DoubleClickAction::kProperties) {
        if (m_FileAction) m_FileAction(action, file->ID);
        return;
    }
    tsm::properties::OpenFileProperties(*this, row, m_Tree);
}

bool CTesmarinMediaView::SingleFileSelected() const {
    // Asked at every idle update: the ranges, not a list of every selected row.
    const QItemSelection selection = selectionModel()->selection();
    // One row is one range of height 1. A block of two rows chosen with Shift is one range of
    // height 2, and two separate rows are two ranges, so both fail here without a list of rows
    // being built.
    if (selection.size() != 1 || selection.front().height() != 1) return false;
    const CReportRecord* record = m_Model->Record(selection.front().top());
    return record && record->File();
}

void CTesmarinMediaView::OnProperties() {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.size() == 1) tsm::properties::OpenFileProperties(*this, rows.front().row(), m_Tree);
}

void CTesmarinMediaView::OnFileInformation() {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.size() == 1) tsm::properties::OpenFileInformation(*this, rows.front().row());
}

void CTesmarinMediaView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // The row under the pointer is opened, whatever is selected. The base class is not called, so
    // the view's own doubleClicked signal does not occur.
    if (index.isValid() && event->button() == Qt::LeftButton) OnReportDblClick(index.row());
}

void CTesmarinMediaView::wheelEvent(QWheelEvent* event) {
    // Over a metadata block longer than its viewer the wheel scrolls the block's
    // lines, a line (16 px, the viewer's own line height) per notch; at the block's
    // end, or anywhere else, the list scrolls.
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    const CReportRecord* record = index.isValid() && index.column() > 0 ? m_Model->Record(index.row()) : nullptr;
    // A notch away from the user reports an angle of 120, and -120 * 16 / 120 gives -16, one line
    // up. A device that reports pixels, such as a touchpad, is followed directly with the sign
    // turned.
    const int pixels = event->pixelDelta().isNull() ? -event->angleDelta().y() * 16 / 120 : -event->pixelDelta().y();
    if (record) {
        // Several columns of a row may be drawn as one merged cell, so the block is addressed by
        // its whole range and placed by its first column, whichever of its columns the pointer is
        // over.
        const auto range = CMediaListModel::MergedRange(record->Kind(), index.column());
        const QRect firstCell = visualRect(m_Model->index(index.row(), range.first));
        if (m_Delegate->ScrollViewer(index.row(), range, firstCell, point, pixels)) {
            viewport()->update(QRect(0, firstCell.top(), viewport()->width(), firstCell.height()));
            event->accept();
            return;
        }
    }
    QTableView::wheelEvent(event);
}

bool CTesmarinMediaView::BeginDrag() {
    m_DraggedFiles.clear();
    m_DraggedFolders.clear();
    const CFolderTreeItem* source = m_Tree ? m_Tree->GetSelectedFolderItem() : nullptr;
    m_DragSourceFolder = source ? source->ID() : 0;
    QModelIndexList rows = selectionModel()->selectedRows();
    // selectedRows() promises no order, so the rows are put into the order of the list before
    // their ids are collected.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) {
        const CReportRecord* record = m_Model->Record(index.row());
        if (!record) continue;
        if (const CDBItemFolder* folder = record->Folder()) {
            // Disk subfolders and generated levels stay where they are.
            if (folder->Subtype == kDiskSubfolder || folder->Subtype == kValueFolder) {
                m_DraggedFiles.clear();
                m_DraggedFolders.clear();
                return false;
            }
            m_DraggedFolders.push_back(folder->ID);
        } else if (const CDBItemFile* file = record->File()) {
            m_DraggedFiles.push_back(file->ID);
        }
    }
    return true;
}

void CTesmarinMediaView::startDrag(Qt::DropActions supportedActions) {
    if (!BeginDrag()) return;
    QMimeData* data = m_Model->mimeData(selectionModel()->selectedIndexes());
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (dragStarted) dragStarted();
    // exec() returns only when the drag is over. A cancelled drag returns Qt::IgnoreAction, so
    // dragEnded follows each dragStarted, whether or not anything was dropped.
    const Qt::DropAction done = drag->exec(supportedActions & (Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);
    if (dragEnded) dragEnded(done);
}

void CTesmarinMediaView::paintEvent(QPaintEvent* event) {
    // The rows coming into view get their streams and metadata first, in one read.
    const int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    // rowAt() gives -1 when the rows end above the lower edge, as with 5 rows in a tall window;
    // the last row is then the last one visible. In an empty list first is -1 as well, which skips
    // the rest.
    if (last < 0) last = m_Model->rowCount() - 1;
    if (first >= 0) m_Model->EnsureDetails(first, last);
    QTableView::paintEvent(event);
    // A timer already waiting is left alone, so several paints in a row lead to one preparation.
    if (first >= 0 && !m_PrepareAhead->isActive()) m_PrepareAhead->start();
    if (!m_ShowDescriptions || first < 0) return;
    // Each row's description line, under the row across the columns after the thumbnail.
    QPainter painter(viewport());
    painter.setPen(QColor(0x55, 0x55, 0x55));
    const int left = columnViewportPosition(1);
    for (int row = first; row <= last; ++row) {
        const CReportRecord* record = m_Model->Record(row);
        if (!record) continue;
        // The strip is the lowest kPreviewHeight pixels of the row, with 4 pixels free on either
        // side. With column 1 starting at 56 in a viewport 1000 wide, the text runs from 60 over
        // 936 pixels and ends at 996.
        const QRect line(left + 4, rowViewportPosition(row) + rowHeight(row) - kPreviewHeight,
                         viewport()->width() - left - 8, kPreviewHeight);
        painter.drawText(
            line, Qt::AlignVCenter | Qt::AlignLeft,
            painter.fontMetrics().elidedText(QString::fromStdString(record->Preview()), Qt::ElideRight, line.width()));
    }
}

void CTesmarinMediaView::PrepareRowsAhead() {
    const int first = rowAt(0);
    if (first < 0) return;
    int last = rowAt(viewport()->height() - 1);
    if (last < 0) last = m_Model->rowCount() - 1;
    // The next rows' details are read here too, not in the paint that shows them.
    m_Model->EnsureDetails(first - CMediaListModel::kDetailBatch / 2, last + CMediaListModel::kDetailBatch / 2);
    const int left = std::max(1, columnAt(0));
    int right = columnAt(viewport()->width() - 1);
    if (right < 0) right = kColumns - 1;
    // The cells as the view paints a row that is not selected.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    if (isActiveWindow()) option.state |= QStyle::State_Active;
    option.palette.setCurrentColorGroup(QPalette::Normal);
    const qreal ratio = viewport()->devicePixelRatioF();
    // Started after the details have been read, so the slice measures the drawing alone.
    QElapsedTimer slice;
    slice.start();
    for (int step = 1; step <= kRowsAhead; ++step) {
        // The nearest rows come first, below before above: with rows 10 to 20 shown the order is
        // 21, 9, 22, 8, 23, 7.
        for (const int row : {last + step, first - step}) {
            const CReportRecord* record = m_Model->Record(row);
            // Selected rows are left out because the option above describes unselected cells.
            if (!record || selectionModel()->isRowSelected(row)) continue;
            for (int column = left; column <= right; ++column) {
                const auto range = CMediaListModel::MergedRange(record->Kind(), column);
                option.rect = visualRect(m_Model->index(row, range.first));
                m_Delegate->Prepare(option, row, range, ratio);
                // Jumps to the end of the merged cell, so a range of columns 2 to 5 is prepared
                // once and the loop goes on with column 6.
                column = range.second;
            }
            // The time is checked after a whole row, so a slow row may exceed the 2 ms. The next
            // run starts again at the nearest rows, and therefore gets further only as far as
            // Prepare() is quick for cells it has already done.
            if (slice.elapsed() >= kPrepareSliceMs) return m_PrepareAhead->start();
        }
    }
}
