/*
 * Shows the play queue of the renderers selected in the devices view as a table, with a toolbar
 * and a context menu to edit the queue and control playback. The database is the source of truth:
 * a command that edits the queue writes there, then PopulateView empties the model and reads it
 * again. Each command is a QAction paired with a rule that fills a CmdUI; the toolbar's pairs are
 * kept and evaluated again on each state change, the menu's are evaluated once when it opens.
 * Playback commands are passed on to the devices view.
 */
#include "desktop/Player/TesmarinMediaPlayerView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <algorithm>

#include "core/Database/Main/DB.h"
#include "core/Records/DBRemotePlayerFile.h"
#include "desktop/Base/CommandIcons.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/MsgText.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"
#include "desktop/Player/ToolBarOverTable.h"
#include "desktop/Report/PlayerRecord.h"
#include "desktop/Report/ReportCellDelegate.h"
#include "desktop/Report/ThumbnailCache.h"

namespace {

// Settings section of the column widths, one key per column index: columnWidth_0, columnWidth_1
// and so on.
const QString kWidthSection = QStringLiteral("Settings_PlayerView");
using tsm::desktop::Text;

}  // namespace

CTesmarinMediaPlayerView::CTesmarinMediaPlayerView(CTesmarinMediaPlayerDevicesView* devices, QWidget* parent)
    : QWidget(parent), m_Devices(devices), m_Table(new QTableView(this)), m_ToolBar(new QToolBar(this)) {
    setObjectName(QStringLiteral("PlayerView"));
    StackToolBarOverTable(this, m_ToolBar, m_Table);
    using Devices = CTesmarinMediaPlayerDevicesView;
    using Self = CTesmarinMediaPlayerView;
    // The actions are children of the toolbar, and each rule is kept with its action so that
    // UpdateToolBar can evaluate it later. The rules must not run yet: CanRemove and CanMove need
    // the table's selection model, which exists only after setModel below.
    const std::pair<QAction*, Rule> toolBar[] = {
        {Entry(CommandId::kRemoveFromPlaylist, m_ToolBar, [this] { RemoveSelected(); }), Own(&Self::CanRemove)},
        {Entry(CommandId::kMoveUp, m_ToolBar, [this] { MoveUp(); }), Own(&Self::CanMove)},
        {Entry(CommandId::kMoveDown, m_ToolBar, [this] { MoveDown(); }), Own(&Self::CanMove)},
        {Entry(CommandId::kShufflePlaylist, m_ToolBar, [this] { Shuffle(); }), Own(&Self::CanShuffle)},
        {Entry(CommandId::kLoopPlayback, m_ToolBar, OnDevices(&Devices::ToggleLoop)), OfDevices(&Devices::LoopState)},
    };
    for (const auto& entry : toolBar) {
        m_ToolBar->addAction(entry.first);
        m_ToolBarRules.push_back(entry);
    }
    // The loop entry shows the devices view's setting.
    if (devices)
        connect(devices, &CTesmarinMediaPlayerDevicesView::CommandStateChanged, this,
                &CTesmarinMediaPlayerView::UpdateToolBar);

    // The value already in m_Widths is the fallback for a missing setting. A stored width outside
    // 0 to 1024 is ignored, so 2000 leaves the column as it was.
    for (int i = 0; i < CPlayQueueModel::kColumns; ++i) {
        const int width = tsm::desktop::profile::GetInt(kWidthSection, QStringLiteral("columnWidth_%1").arg(i),
                                                        m_Widths[static_cast<size_t>(i)]);
        if (width >= 0 && width <= 1024) m_Widths[static_cast<size_t>(i)] = width;
    }
    // The table takes ownership of neither its model nor its delegate: the model is a member,
    // while the cache and the delegate are children of this view.
    auto* thumbnails = new CThumbnailCache(this);
    m_Table->setModel(&m_Model);
    m_Table->setItemDelegate(new CReportCellDelegate(*thumbnails, this));
    m_Table->verticalHeader()->hide();
    m_Table->setShowGrid(false);
    m_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_Table->setDragEnabled(true);
    // Rows can be dragged out, but nothing can be dropped in; the order changes through the move
    // and shuffle commands.
    m_Table->setDragDropMode(QAbstractItemView::DragOnly);
    m_Table->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = m_Table->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // A stretched last section would take its width from the window instead of from m_Widths.
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    ApplyWidths();
    // Runs for the user's resizes only: ApplyWidths sets m_Applying while it resizes columns
    // itself. One resize writes the widths of all columns, so the settings hold a complete set.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_Applying || column < 0 || column >= CPlayQueueModel::kColumns) return;
        m_Widths[static_cast<size_t>(column)] = width;
        for (int i = 0; i < CPlayQueueModel::kColumns; ++i)
            tsm::desktop::profile::WriteInt(kWidthSection, QStringLiteral("columnWidth_%1").arg(i),
                                            m_Widths[static_cast<size_t>(i)]);
    });
    // Starts exactly the entry clicked, not the next in the queue. Entry can be null for a row,
    // hence the test.
    connect(m_Table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const CPlayerRecord* entry = m_Model.Entry(index.row());
        if (entry && m_Devices) m_Devices->StartPlayback(entry->GetEntryFileID());
    });
    connect(m_Table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        using Devices = CTesmarinMediaPlayerDevicesView;
        using Self = CTesmarinMediaPlayerView;
        // The menu lives on the stack and owns its actions, so they go when exec has returned,
        // after the chosen command has run.
        QMenu menu(this);
        menu.setObjectName(QString("menu%1").arg(MenuId::kPlayQueueMenu));
        // Null: a separator.
        const std::pair<QAction*, Rule> entries[] = {
            {Entry(CommandId::kRemoveFromPlaylist, &menu, [this] { RemoveSelected(); }), Own(&Self::CanRemove)},
            {nullptr, {}},
            {Entry(CommandId::kClearPlaylist, &menu, [this] { Clear(); }), Own(&Self::CanClear)},
            {nullptr, {}},
            {Entry(CommandId::kStartPlayback, &menu, OnDevices(&Devices::Start)), OfDevices(&Devices::StartState)},
            {Entry(CommandId::kPausePlayback, &menu, OnDevices(&Devices::Pause)), OfDevices(&Devices::PauseState)},
            {nullptr, {}},
            {Entry(CommandId::kStopAllPlayback, &menu, OnDevices(&Devices::StopAll)), OfDevices(&Devices::CanStopAll)},
            {nullptr, {}},
            {Entry(CommandId::kPreviousFile, &menu, OnDevices(&Devices::Previous)), OfDevices(&Devices::CanSkip)},
            {Entry(CommandId::kNextFile, &menu, OnDevices(&Devices::Next)), OfDevices(&Devices::CanSkip)},
            {nullptr, {}},
            {Entry(CommandId::kMoveUp, &menu, [this] { MoveUp(); }), Own(&Self::CanMove)},
            {Entry(CommandId::kMoveDown, &menu, [this] { MoveDown(); }), Own(&Self::CanMove)},
            {Entry(CommandId::kShufflePlaylist, &menu, [this] { Shuffle(); }), Own(&Self::CanShuffle)},
        };
        for (const auto& [action, rule] : entries) {
            if (!action) {
                menu.addSeparator();
                continue;
            }
            // A fresh CmdUI for each entry, so no rule sees what the one before it set. Only the
            // enabled state is used here; check marks are left to the toolbar.
            CmdUI ui;
            rule(ui);
            action->setEnabled(ui.enabled);
            menu.addAction(action);
        }
        // The table is a scroll area, so the position comes in the viewport's coordinates and not
        // in those of the table with its header.
        menu.exec(m_Table->viewport()->mapToGlobal(at));
    });
    // Must follow setModel, which gives the table a new selection model; a connection made earlier
    // would miss it.
    connect(m_Table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CTesmarinMediaPlayerView::ShowCommandState);
    // Comes last, because it evaluates the toolbar's rules, which need the model and the selection
    // model in place.
    PopulateView();
}

CTesmarinMediaPlayerView::~CTesmarinMediaPlayerView() = default;

// Qt asks the focused widget with ShortcutOverride before it triggers a shortcut, and an
// unaccepted request climbs from the table to this view. Accepting it makes Qt deliver Delete as
// an ordinary key press.
bool CTesmarinMediaPlayerView::event(QEvent* event) {
    // Delete here never reaches the main window's Delete (library items).
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// setColumnWidth emits sectionResized at once; without the flag each column set here would write
// all widths to the settings.
void CTesmarinMediaPlayerView::ApplyWidths() {
    m_Applying = true;
    for (int i = 0; i < CPlayQueueModel::kColumns; ++i) m_Table->setColumnWidth(i, m_Widths[static_cast<size_t>(i)]);
    m_Applying = false;
}

// Changes the table and m_Widths only. The settings receive the defaults with the user's next
// resize, which writes every column.
void CTesmarinMediaPlayerView::ResetColumnWidths() {
    m_Widths = kDefaultWidths;
    ApplyWidths();
}

// The model is cleared even when Fill returns early, so without a database or a devices view the
// table is empty instead of showing old rows.
void CTesmarinMediaPlayerView::PopulateView() {
    m_Model.Clear();
    Fill();
    ShowCommandState();
}

void CTesmarinMediaPlayerView::Fill() {
    CDB* db = CDB::GetDB(false);
    if (!m_Devices || !db) return;
    std::list<long long> ids;
    m_Devices->GetSelectedDeviceIDs(ids);
    std::list<std::unique_ptr<CDBRemotePlayerFile>> entries;
    db->GetRemotePlayerFilesOfDevices(ids, entries);
    for (auto& entry : entries) {
        // Read while entry still owns the record; the call below hands it over to the
        // CPlayerRecord.
        const long long device = entry->DeviceID;
        const int status = entry->FileStatus;
        const int order = entry->FileOrder;
        m_Model.AddRecord(std::make_unique<CPlayerRecord>(std::move(entry), device, status, order));
    }
    ApplyWidths();
}

// Signals only the rows that really change, but returns the number of all rows.
int CTesmarinMediaPlayerView::ClearFileStates() {
    for (int row = 0; row < m_Model.rowCount(); ++row)
        if (CPlayerRecord* entry = m_Model.Entry(row); entry && entry->GetStatus() != CDBRemotePlayerFile::kWaiting) {
            entry->SetStatus(CDBRemotePlayerFile::kWaiting);
            m_Model.RowChanged(row);
        }
    return m_Model.rowCount();
}

// At most one row is left in a state other than waiting: if file 7 was marked and file 9 is
// reported, 7 goes back to waiting and 9 gets the state. A file that is not in the table leaves
// all rows waiting.
void CTesmarinMediaPlayerView::SetFileState(long long fileID, long long, int state) {
    ClearFileStates();
    const int row = FindRecordByFileID(fileID);
    if (row < 0) return;
    m_Model.Entry(row)->SetStatus(state);
    m_Model.RowChanged(row);
}

// The first row with that file, or -1; a file listed twice is found at its upper row.
int CTesmarinMediaPlayerView::FindRecordByFileID(long long fileID) const {
    for (int row = 0; row < m_Model.rowCount(); ++row)
        if (const CPlayerRecord* entry = m_Model.Entry(row); entry && entry->GetEntryFileID() == fileID) return row;
    return -1;
}

// Ascending, since selectedRows promises no order and Move depends on it.
std::vector<int> CTesmarinMediaPlayerView::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_Table->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Drops ids of 0 or less, so the editing commands reach the database with positive device ids
// only. With nothing selected the list is empty and their loops do nothing.
std::list<long long> CTesmarinMediaPlayerView::SelectedDevices() const {
    std::list<long long> ids;
    if (m_Devices) m_Devices->GetSelectedDeviceIDs(ids);
    ids.remove_if([](long long id) { return id <= 0; });
    return ids;
}

// The command's text holds the status tip before the line break and the caption after it: "Moves
// the entry up\nUp" gives the caption "Up". The parent, a toolbar or a menu, owns the action.
QAction* CTesmarinMediaPlayerView::Entry(unsigned id, QObject* parent, Handler run) {
    const QString prompt = Text(id);
    auto* action = new QAction(CCommandIcons::Of(id, style()), prompt.section('\n', 1, 1), parent);
    action->setStatusTip(prompt.section('\n', 0, 0));
    action->setObjectName(QString("command%1").arg(id));
    action->setData(id);
    connect(action, &QAction::triggered, this, std::move(run));
    return action;
}

// The devices view is tested when the command runs, not when the handler is made.
CTesmarinMediaPlayerView::Handler CTesmarinMediaPlayerView::OnDevices(void (CTesmarinMediaPlayerDevicesView::*run)()) {
    return [this, run] {
        if (m_Devices) (m_Devices->*run)();
    };
}

// For rules that fill the CmdUI themselves and may set a check mark as well as the enabled state.
CTesmarinMediaPlayerView::Rule CTesmarinMediaPlayerView::OfDevices(void (CTesmarinMediaPlayerDevicesView::*rule)(CmdUI&)
                                                                       const) const {
    return [this, rule](CmdUI& ui) {
        if (m_Devices)
            (m_Devices->*rule)(ui);
        else
            ui.enabled = false;
    };
}

CTesmarinMediaPlayerView::Rule CTesmarinMediaPlayerView::OfDevices(bool (CTesmarinMediaPlayerDevicesView::*rule)()
                                                                       const) const {
    return [this, rule](CmdUI& ui) { ui.enabled = m_Devices && (m_Devices->*rule)(); };
}

CTesmarinMediaPlayerView::Rule CTesmarinMediaPlayerView::Own(bool (CTesmarinMediaPlayerView::*rule)() const) const {
    return [this, rule](CmdUI& ui) { ui.enabled = (this->*rule)(); };
}

// By the entry's own file id: a row whose file is gone reads 0 as its file, and 0 would empty the queue.
void CTesmarinMediaPlayerView::RemoveSelected() {
    CDB* db = CDB::GetDB(false);
    if (!db) return;
    const std::list<long long> devices = SelectedDevices();
    // Deleting changes the database only, so the row numbers stay valid throughout the loop; the
    // refill afterwards brings the table up to date.
    for (int row : SelectedRows())
        if (const CPlayerRecord* entry = m_Model.Entry(row); entry && entry->GetEntryFileID() > 0)
            for (long long device : devices) db->DeleteRemotePlayerFiles(entry->GetEntryFileID(), device);
    PopulateView();
}

void CTesmarinMediaPlayerView::Clear() {
    CDB* db = CDB::GetDB(false);
    if (!db) return;
    const std::list<long long> devices = SelectedDevices();
    for (int row = 0; row < m_Model.rowCount(); ++row)
        if (const CPlayerRecord* entry = m_Model.Entry(row); entry && entry->GetEntryFileID() > 0)
            for (long long device : devices) db->DeleteRemotePlayerFiles(entry->GetEntryFileID(), device);
    // Each device stops once, after its queue is empty.
    if (m_Devices)
        for (long long device : devices) m_Devices->StopDevice(device);
    PopulateView();
}

void CTesmarinMediaPlayerView::Shuffle() {
    CDB* db = CDB::GetDB(false);
    if (!db) return;
    CWaitCursor wait;
    for (long long device : SelectedDevices()) db->ShuffleRemotePlayerFiles(device);
    PopulateView();
}

// Moves each selected entry one place by exchanging it with its neighbour, in memory and in the
// database. With A, B, C at orders 1, 2, 3 and B and C selected, moving up first gives B 1, A 2,
// then C 2, A 3, so the queue reads B, C, A.
void CTesmarinMediaPlayerView::Move(bool up) {
    CWaitCursor wait;
    CDB* db = CDB::GetDB(false);
    struct Slot {
        long long fileID;
        long long deviceID;
        int order;
    };
    std::vector<Slot> entries;
    for (int row = 0; row < m_Model.rowCount(); ++row) {
        const CPlayerRecord* entry = m_Model.Entry(row);
        entries.push_back(entry ? Slot{entry->GetEntryFileID(), entry->GetDeviceID(), entry->GetFileOrder()}
                                : Slot{0, 0, 0});
    }
    std::vector<int> rows = SelectedRows();
    // The row nearest the target edge goes first. In the other order a selected row would swap
    // with its selected neighbour, and the next step would pick up the wrong entry at that
    // position.
    if (!up) std::reverse(rows.begin(), rows.end());
    std::vector<long long> moved;
    for (int row : rows) {
        const int other = up ? row - 1 : row + 1;
        if (other < 0 || other >= static_cast<int>(entries.size())) continue;
        Slot& a = entries[static_cast<size_t>(row)];
        Slot& b = entries[static_cast<size_t>(other)];
        // Null entries were stored with file id 0 and are neither moved nor swapped with.
        if (a.fileID <= 0 || b.fileID <= 0) continue;
        moved.push_back(a.fileID);
        // The orders change owner, then the entries change place, so each position keeps its order
        // number: A 10, B 20 becomes B 10, A 20. From here a and b name positions whose entries
        // have been exchanged, and both are saved.
        std::swap(a.order, b.order);
        std::swap(a, b);
        if (db) {
            db->SetRemotePlayerFileOrder(a.fileID, a.deviceID, a.order);
            db->SetRemotePlayerFileOrder(b.fileID, b.deviceID, b.order);
        }
    }
    PopulateView();
    QItemSelection selection;
    // The refill gives the entries new rows, so the moved ones are found again by file id. The
    // range spans all columns because selectedRows counts only fully selected rows; the command
    // can then be repeated on the same entries.
    for (long long fileID : moved) {
        const int row = FindRecordByFileID(fileID);
        if (row >= 0) selection.select(m_Model.index(row, 0), m_Model.index(row, CPlayQueueModel::kColumns - 1));
    }
    m_Table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool CTesmarinMediaPlayerView::CanRemove() const { return !m_Table->selectionModel()->selectedRows().isEmpty(); }

bool CTesmarinMediaPlayerView::CanClear() const { return m_Model.rowCount() > 0; }

// With every row selected there is no unselected entry to move past: 2 of 3 rows can move, 3 of 3
// cannot.
bool CTesmarinMediaPlayerView::CanMove() const {
    const int selected = static_cast<int>(m_Table->selectionModel()->selectedRows().size());
    return selected > 0 && selected < m_Model.rowCount();
}

bool CTesmarinMediaPlayerView::CanShuffle() const { return m_Model.rowCount() > 1; }

void CTesmarinMediaPlayerView::UpdateToolBar() {
    for (const auto& [action, rule] : m_ToolBarRules) {
        CmdUI ui;
        rule(ui);
        action->setEnabled(ui.enabled);
        // Checkable only if the rule set a check state, and made so before the mark is set.
        // setChecked does not emit triggered, so showing the loop setting does not run ToggleLoop
        // again.
        action->setCheckable(ui.checked.has_value());
        if (ui.checked) action->setChecked(*ui.checked);
    }
}

// Updates this view's toolbar first, then tells the listeners. The devices view's signal is
// connected to UpdateToolBar and not to this method, so a change there is not announced again from
// here.
void CTesmarinMediaPlayerView::ShowCommandState() {
    UpdateToolBar();
    emit CommandStateChanged();
}
