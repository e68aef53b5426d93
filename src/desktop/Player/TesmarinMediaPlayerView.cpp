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

constexpr unsigned kRemove = CommandId::kRemoveFromPlaylist, kClear = CommandId::kClearPlaylist,
                   kMoveUp = CommandId::kMoveUp, kMoveDown = CommandId::kMoveDown,
                   kShuffle = CommandId::kShufflePlaylist;
const QString kWidthSection = QStringLiteral("Settings_PlayerView");
// Commands the devices view carries out for this view.
constexpr unsigned kPassedOn[] = {CommandId::kStartPlayback,  CommandId::kStopPlayback,   CommandId::kPausePlayback,
                                  CommandId::kResumePlayback, CommandId::kPreviousFile,   CommandId::kNextFile,
                                  CommandId::kLoopPlayback,   CommandId::kStopAllPlayback};

bool PassedOn(unsigned id) { return std::find(std::begin(kPassedOn), std::end(kPassedOn), id) != std::end(kPassedOn); }

using tsm::desktop::Text;

QAction* CommandEntry(QWidget* owner, unsigned id, QObject* parent) {
    const QString prompt = Text(id);
    auto* action = new QAction(CCommandIcons::Of(id, owner->style()), prompt.section('\n', 1, 1), parent);
    action->setStatusTip(prompt.section('\n', 0, 0));
    action->setObjectName(QString("command%1").arg(id));
    action->setData(id);
    return action;
}

}  // namespace

CTesmarinMediaPlayerView::CTesmarinMediaPlayerView(CTesmarinMediaPlayerDevicesView* devices, QWidget* parent)
    : QWidget(parent), m_Devices(devices), m_Table(new QTableView(this)), m_ToolBar(new QToolBar(this)) {
    setObjectName(QStringLiteral("PlayerView"));
    StackToolBarOverTable(this, m_ToolBar, m_Table);
    for (const unsigned id : {kRemove, kMoveUp, kMoveDown, kShuffle, CommandId::kLoopPlayback}) {
        QAction* action = CommandEntry(this, id, m_ToolBar);
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        m_ToolBar->addAction(action);
    }
    // The loop entry shows the devices view's setting.
    if (devices)
        connect(devices, &CTesmarinMediaPlayerDevicesView::CommandStateChanged, this,
                &CTesmarinMediaPlayerView::UpdateToolBar);

    for (int i = 0; i < CPlayQueueModel::kColumns; ++i) {
        const int width = tsm::desktop::profile::GetInt(kWidthSection, QStringLiteral("columnWidth_%1").arg(i),
                                                        m_Widths[static_cast<size_t>(i)]);
        if (width >= 0 && width <= 1024) m_Widths[static_cast<size_t>(i)] = width;
    }
    auto* thumbnails = new CThumbnailCache(this);
    m_Table->setModel(&m_Model);
    m_Table->setItemDelegate(new CReportCellDelegate(*thumbnails, this));
    m_Table->verticalHeader()->hide();
    m_Table->setShowGrid(false);
    m_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_Table->setDragEnabled(true);
    m_Table->setDragDropMode(QAbstractItemView::DragOnly);
    m_Table->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = m_Table->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    ApplyWidths();
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_Applying || column < 0 || column >= CPlayQueueModel::kColumns) return;
        m_Widths[static_cast<size_t>(column)] = width;
        for (int i = 0; i < CPlayQueueModel::kColumns; ++i)
            tsm::desktop::profile::WriteInt(kWidthSection, QStringLiteral("columnWidth_%1").arg(i),
                                            m_Widths[static_cast<size_t>(i)]);
    });
    connect(m_Table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const CPlayerRecord* entry = m_Model.Entry(index.row());
        if (entry && m_Devices) m_Devices->StartPlayback(entry->GetEntryFileID());
    });
    connect(m_Table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.setObjectName(QString("menu%1").arg(MenuId::kPlayQueueMenu));
        const std::vector<unsigned> entries{kRemove,
                                            0,
                                            kClear,
                                            0,
                                            CommandId::kStartPlayback,
                                            CommandId::kPausePlayback,
                                            0,
                                            CommandId::kStopAllPlayback,
                                            0,
                                            CommandId::kPreviousFile,
                                            CommandId::kNextFile,
                                            0,
                                            kMoveUp,
                                            kMoveDown,
                                            kShuffle};
        for (unsigned id : entries) {
            if (id == 0) {
                menu.addSeparator();
                continue;
            }
            QAction* action = CommandEntry(this, id, &menu);
            CmdUI ui;
            UpdateCommand(id, ui);
            action->setEnabled(ui.enabled);
            connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
            menu.addAction(action);
        }
        menu.exec(m_Table->viewport()->mapToGlobal(at));
    });
    connect(m_Table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CTesmarinMediaPlayerView::ShowCommandState);
    PopulateView();
}

CTesmarinMediaPlayerView::~CTesmarinMediaPlayerView() = default;

bool CTesmarinMediaPlayerView::event(QEvent* event) {
    // Delete here never reaches the main window's Delete (library items).
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void CTesmarinMediaPlayerView::ApplyWidths() {
    m_Applying = true;
    for (int i = 0; i < CPlayQueueModel::kColumns; ++i) m_Table->setColumnWidth(i, m_Widths[static_cast<size_t>(i)]);
    m_Applying = false;
}

void CTesmarinMediaPlayerView::ResetColumnWidths() {
    m_Widths = kDefaultWidths;
    ApplyWidths();
}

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
        const long long device = entry->DeviceID;
        const int status = entry->FileStatus;
        const int order = entry->FileOrder;
        m_Model.AddRecord(std::make_unique<CPlayerRecord>(std::move(entry), device, status, order));
    }
    ApplyWidths();
}

int CTesmarinMediaPlayerView::ClearFileStates() {
    for (int row = 0; row < m_Model.rowCount(); ++row)
        if (CPlayerRecord* entry = m_Model.Entry(row); entry && entry->GetStatus() != CDBRemotePlayerFile::kWaiting) {
            entry->SetStatus(CDBRemotePlayerFile::kWaiting);
            m_Model.RowChanged(row);
        }
    return m_Model.rowCount();
}

void CTesmarinMediaPlayerView::SetFileState(long long fileID, long long, int state) {
    ClearFileStates();
    const int row = FindRecordByFileID(fileID);
    if (row < 0) return;
    m_Model.Entry(row)->SetStatus(state);
    m_Model.RowChanged(row);
}

int CTesmarinMediaPlayerView::FindRecordByFileID(long long fileID) const {
    for (int row = 0; row < m_Model.rowCount(); ++row)
        if (const CPlayerRecord* entry = m_Model.Entry(row); entry && entry->GetEntryFileID() == fileID) return row;
    return -1;
}

std::vector<int> CTesmarinMediaPlayerView::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_Table->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::list<long long> CTesmarinMediaPlayerView::SelectedDevices() const {
    std::list<long long> ids;
    if (m_Devices) m_Devices->GetSelectedDeviceIDs(ids);
    ids.remove_if([](long long id) { return id <= 0; });
    return ids;
}

void CTesmarinMediaPlayerView::RunCommand(unsigned id) {
    if (PassedOn(id)) {
        if (m_Devices) m_Devices->RunCommand(id);
        return;
    }
    CDB* db = CDB::GetDB(false);
    if (!db) return;
    const std::list<long long> devices = SelectedDevices();
    switch (id) {
        case kRemove:
            // By the entry's own file id: a row whose file is gone reads 0 as its file, and 0 would empty the queue.
            for (int row : SelectedRows())
                if (const CPlayerRecord* entry = m_Model.Entry(row); entry && entry->GetEntryFileID() > 0)
                    for (long long device : devices) db->DeleteRemotePlayerFiles(entry->GetEntryFileID(), device);
            break;
        case kClear: {
            for (int row = 0; row < m_Model.rowCount(); ++row)
                if (const CPlayerRecord* entry = m_Model.Entry(row); entry && entry->GetEntryFileID() > 0)
                    for (long long device : devices) db->DeleteRemotePlayerFiles(entry->GetEntryFileID(), device);
            // Each device stops once, after its queue is empty.
            if (m_Devices)
                for (long long device : devices) m_Devices->StopDevice(device);
            break;
        }
        case kMoveUp:
            return Move(true);
        case kMoveDown:
            return Move(false);
        case kShuffle: {
            CWaitCursor wait;
            for (long long device : devices) db->ShuffleRemotePlayerFiles(device);
            break;
        }
        default:
            return;
    }
    PopulateView();
}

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
    if (!up) std::reverse(rows.begin(), rows.end());
    std::vector<long long> moved;
    for (int row : rows) {
        const int other = up ? row - 1 : row + 1;
        if (other < 0 || other >= static_cast<int>(entries.size())) continue;
        Slot& a = entries[static_cast<size_t>(row)];
        Slot& b = entries[static_cast<size_t>(other)];
        if (a.fileID <= 0 || b.fileID <= 0) continue;
        moved.push_back(a.fileID);
        std::swap(a.order, b.order);
        std::swap(a, b);
        if (db) {
            db->SetRemotePlayerFileOrder(a.fileID, a.deviceID, a.order);
            db->SetRemotePlayerFileOrder(b.fileID, b.deviceID, b.order);
        }
    }
    PopulateView();
    QItemSelection selection;
    for (long long fileID : moved) {
        const int row = FindRecordByFileID(fileID);
        if (row >= 0) selection.select(m_Model.index(row, 0), m_Model.index(row, CPlayQueueModel::kColumns - 1));
    }
    m_Table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CTesmarinMediaPlayerView::UpdateCommand(unsigned id, CmdUI& ui) const {
    if (PassedOn(id)) {
        if (m_Devices)
            m_Devices->UpdateCommand(id, ui);
        else
            ui.enabled = false;
        return;
    }
    const int rows = m_Model.rowCount();
    const int selected = static_cast<int>(SelectedRows().size());
    switch (id) {
        case kRemove:
            ui.enabled = selected > 0;
            break;
        case kClear:
            ui.enabled = rows > 0;
            break;
        case kMoveUp:
        case kMoveDown:
            ui.enabled = selected > 0 && selected < rows;
            break;
        case kShuffle:
            ui.enabled = rows > 1;
            break;
        default:
            ui.enabled = false;
            break;
    }
}

void CTesmarinMediaPlayerView::UpdateToolBar() {
    for (QAction* action : m_ToolBar->actions()) {
        CmdUI ui;
        UpdateCommand(action->data().toUInt(), ui);
        action->setEnabled(ui.enabled);
        action->setCheckable(ui.checked.has_value());
        if (ui.checked) action->setChecked(*ui.checked);
    }
}

void CTesmarinMediaPlayerView::ShowCommandState() {
    UpdateToolBar();
    emit CommandStateChanged();
}
