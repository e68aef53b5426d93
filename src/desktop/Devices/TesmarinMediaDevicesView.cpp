/*
 * Lists the stored devices in a two-column table, a picture and a markup caption, and runs the
 * edit, delete, refresh and transcoded-file commands on them. PopulateView rebuilds all rows from
 * the configuration database; handlers do not patch rows but call it, or post msgUpdateDevices,
 * which event() answers with a rebuild. The hooks supply objects that may not exist yet, so their
 * results are tested at each use. Command rules depend on visibility and selection, and a change
 * in either emits CommandStateChanged to have them evaluated again.
 */
#include "desktop/Devices/TesmarinMediaDevicesView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

#include "common/RegisteredMessages.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/MessageBus.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/OutsideName.h"
#include "desktop/Devices/DeviceMarkup.h"
#include "desktop/Devices/TranscodedFilesRemover.h"
#include "desktop/Markup/RichTextDelegate.h"
#include "desktop/Properties/DlgDevice.h"
#include "desktop/Remote/DBCtrlPoint.h"
#include "desktop/Remote/TSMMediaController.h"
#include "desktop/Report/DeviceRecord.h"
#include "desktop/Report/ReportCellDelegate.h"
#include "desktop/Report/ThumbnailCache.h"
#include "desktop/Widgets/DialogService.h"
#include "desktop/Widgets/WorkerProgress.h"

namespace {

// Treats an unset hook like one that returns null, so callers need a single test.
template <class T>
T* Call(const std::function<T*()>& hook) {
    return hook ? hook() : nullptr;
}

}  // namespace

CTesmarinMediaDevicesView::CTesmarinMediaDevicesView(Hooks hooks, QWidget* parent)
    : QTableView(parent),
      m_Hooks(std::move(hooks)),
      m_Thumbnails(new CThumbnailCache(this)),
      m_PictureDelegate(new CReportCellDelegate(*m_Thumbnails, this)),
      m_MarkupDelegate(new CRichTextDelegate(this)) {
    setObjectName(QStringLiteral("DevicesView"));
    setModel(&m_Model);
    setItemDelegateForColumn(0, m_PictureDelegate);
    setItemDelegateForColumn(1, m_MarkupDelegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The picture column keeps its 58 pixels and the last column, the caption, takes the remaining
    // width.
    setColumnWidth(0, 58);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    // Row heights follow the content, since a caption has two lines and may wrap.
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must come after setModel, which creates the selection model connected here.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CTesmarinMediaDevicesView::CommandStateChanged);
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // OnDevicesEdit works on exactly one selected row, but a double-click with a modifier key
        // can leave several or none selected. Selecting the clicked row first settles which device
        // is meant.
        selectRow(index.row());
        OnDevicesEdit();
    });
    // The handle addresses this view when PostUpdate and the refresh command post to the bus; the
    // destructor unregisters the view so that the bus does not keep a pointer to it.
    m_Handle = CMessageBus::Instance().Register(this);
    PopulateView();
}

CTesmarinMediaDevicesView::~CTesmarinMediaDevicesView() { CMessageBus::Instance().Unregister(this); }

void CTesmarinMediaDevicesView::PopulateView() {
    m_Model.Clear();
    CDBConfig* config = CDBConfig::GetDB(false, false);
    // Without a database the list stays empty, as the old rows are already gone.
    if (!config) return;
    std::vector<std::unique_ptr<CDBDevice>> devices;
    config->GetDevices(devices);
    // The first moments of start-up have no media controller: no row shows as online then.
    std::vector<CTSMMediaController::Device> renderers;
    const std::vector<CTSMMediaController::Device>* online = nullptr;
    if (CTSMMediaController* controller = Call(m_Hooks.mediaController)) {
        controller->GetRenderers(renderers);
        online = &renderers;
    }
    CDevices* definitions = Call(m_Hooks.devices);
    for (auto& device : devices) {
        // Attaches the definition before the caption is built, because Build reads its name from
        // the device. A definition already present is kept.
        if (!device->GetDefinition() && definitions)
            device->SetDefinition(definitions->GetDeviceDefinition(device->DeviceDefinition));
        // Built before the record takes ownership, since the device pointer is empty after the
        // move.
        const std::string markup = CDeviceMarkup::Build(*device, online);
        auto record = std::make_unique<CDeviceRecord>(std::move(device));
        record->SetCaption(1, markup);
        m_Model.AddRecord(std::move(record));
    }
    // Clearing the model also drops the selection, so the one-row commands have to be evaluated
    // again.
    emit CommandStateChanged();
}

std::vector<int> CTesmarinMediaDevicesView::SelectedRows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    // selectedRows() promises no order; sorting makes the rows run from top to bottom however they
    // were picked.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The pointer belongs to the record in the model and ends with it, so it must not be kept across
// PopulateView.
const CDBDevice* CTesmarinMediaDevicesView::DeviceAt(int row) const {
    const CReportRecord* record = m_Model.Record(row);
    return record ? record->Device() : nullptr;
}

bool CTesmarinMediaDevicesView::Ask(unsigned instruction, const std::string& content) const {
    TaskDialogContent spec;
    spec.mainInstruction = CMsg(instruction).Text();
    spec.content = content;
    spec.buttons = TaskDialogContent::YesNo();
    spec.cancellable = true;
    spec.icon = TaskDialogContent::kQuestion;
    QWidget* owner = Call(m_Hooks.owner);
    // Any answer but Yes, including a cancelled dialog, counts as no. The cast is needed because
    // Ask is const while a dialog owner is not.
    return CDialogService::Instance().ShowTaskDialog(owner ? owner : const_cast<CTesmarinMediaDevicesView*>(this),
                                                     spec) == kYes;
}

// Posts the message instead of calling PopulateView, so the rebuild happens when the event is
// delivered and not inside the calling handler.
void CTesmarinMediaDevicesView::PostUpdate() {
    // Its handling tells the player's renderers too.
    CMessageBus::Instance().Post(m_Handle, msgUpdateDevices);
}

void CTesmarinMediaDevicesView::OnDevicesEdit() {
    const std::vector<int> rows = SelectedRows();
    const CDBDevice* shown = rows.size() == 1 ? DeviceAt(rows[0]) : nullptr;
    if (!shown) return;
    // The dialog edits a copy with its definition attached; the row is stored on OK.
    CDBDevice device = *shown;
    if (!CDlgDevice::Edit(&device, this)) return;
    PostUpdate();
}

// Removes the device from the configuration, then its remote player files, then the control point.
// Each step is skipped by itself when its object is missing. The rows are left alone, so the
// caller must call PopulateView afterwards.
void CTesmarinMediaDevicesView::DeleteDevice(const CDBDevice& device) {
    if (CDBConfig* config = CDBConfig::GetDB(false, false)) config->DeleteDevice(device.ID);
    if (CDB* db = CDB::GetDB(false)) db->DeleteRemotePlayerFiles(0, device.ID);
    // The control point finds devices by UUID, so there is nothing to remove there without one.
    if (device.DeviceUUID.empty()) return;
    // Also leaves the media controller's renderers; it comes back as a new device.
    if (CDBCtrlPoint* controlPoint = Call(m_Hooks.ctrlPoint)) controlPoint->RemoveDeviceByUUID(device.DeviceUUID);
}

void CTesmarinMediaDevicesView::OnDevicesDelete() {
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1) return;
    const CDBDevice* device = DeviceAt(rows[0]);
    // The question shows the device's own name, passed through Caption because it comes from
    // outside.
    if (!device || !Ask(504, COutsideName::Caption(device->DeviceFriendlyName))) return;
    DeleteDevice(*device);
    PopulateView();
}

void CTesmarinMediaDevicesView::OnDevicesDeleteAll() {
    if (!Ask(505, CMsg(506).Text())) return;
    // The model is rebuilt once after the loop and not after each deletion, so that the row
    // numbers still fit while the loop runs.
    for (int row = 0; row < m_Model.rowCount(); ++row) {
        if (const CDBDevice* device = DeviceAt(row)) DeleteDevice(*device);
    }
    PopulateView();
}

void CTesmarinMediaDevicesView::OnDevicesRefresh() {
    // Starts a new SSDP search for all kinds of devices. The posted message then redraws the list
    // from what is stored, also when there is no control point to search with.
    if (CDBCtrlPoint* controlPoint = Call(m_Hooks.ctrlPoint)) controlPoint->Discover("ssdp:all", 5);
    CMessageBus::Instance().Post(m_Handle, msgUpdateDevices);
}

void CTesmarinMediaDevicesView::OnDevicesDeleteTranscodedFiles() {
    if (!Ask(724, CMsg(725).Text())) return;
    CDB* db = CDB::GetDB(false);
    CDBConfig* config = CDBConfig::GetDB(false, false);
    if (!db || !config) return;
    CTranscodedFilesRemover remover(*db, *config);
    // Hooks that are set replace the remover's own way of pausing and of removing a file; unset
    // ones leave its defaults.
    if (m_Hooks.deletePause) remover.SetPause(m_Hooks.deletePause);
    if (m_Hooks.deleteCopy) remover.SetRemove(m_Hooks.deleteCopy);
    std::vector<std::string> copies;
    for (int row : SelectedRows()) {
        if (const CDBDevice* device = DeviceAt(row)) {
            // The paths of all selected devices are gathered here first, so the total is known
            // before the progress starts.
            std::vector<std::string> paths = remover.TakeOverrides(device->ID);
            copies.insert(copies.end(), paths.begin(), paths.end());
        }
    }
    // With nothing to delete, no progress window appears.
    if (copies.empty()) return;
    // A busy copy is waited for: on a thread of its own, under a progress that can be cancelled.
    QWidget* owner = m_Hooks.owner ? m_Hooks.owner() : window();
    // The work refers to the local remover and copies, so both must live until Run has finished
    // with it.
    CWorkerProgress::Run(owner, QStringLiteral("Deleting transcoded files..."),
                         [&remover, &copies](CWorkerProgress::Progress& progress) {
                             size_t done = 0;
                             for (const std::string& path : copies) {
                                 if (progress.Cancelled()) break;
                                 // One path is passed at a time so that progress can be reported
                                 // between files. The cancel test is passed down as well, so that
                                 // a wait on a busy file can end early. With three copies the
                                 // reports read 1, 2 and 3 of 3.
                                 remover.RemoveCopies({path}, [&progress] { return progress.Cancelled(); });
                                 progress.Report(++done, copies.size());
                             }
                         });
}

// Serves as the rule for both editing and deleting, whose handlers do nothing unless exactly one
// row is selected.
bool CTesmarinMediaDevicesView::CanEditDevice() const { return isVisible() && SelectedRows().size() == 1; }

// One selected row is enough here, because the handler goes through the whole selection.
bool CTesmarinMediaDevicesView::CanDeleteTranscodedFiles() const { return isVisible() && !SelectedRows().empty(); }

void CTesmarinMediaDevicesView::Register(CCommandRouter& router) {
    using Self = CTesmarinMediaDevicesView;
    const CCommandRouter::Of<Self> commands(router, *this);
    commands.Add(CommandId::kEditDevice, &Self::OnDevicesEdit, &Self::CanEditDevice);
    commands.Add(CommandId::kDeleteDevice, &Self::OnDevicesDelete, &Self::CanEditDevice);
    commands.Add(CommandId::kDeleteAllDevices, &Self::OnDevicesDeleteAll, &Self::Shown);
    commands.Add(CommandId::kRefreshDevices, &Self::OnDevicesRefresh, &Self::Shown);
    commands.Add(CommandId::kDeleteTranscodedFiles, &Self::OnDevicesDeleteTranscodedFiles,
                 &Self::CanDeleteTranscodedFiles);
    // Ties the rules above to the signal, so that changes of selection, visibility or rows reach
    // the command states.
    router.RefreshSoonOn(this, &CTesmarinMediaDevicesView::CommandStateChanged);
    // Kept for the context menu, which finds its commands there; the router must therefore outlive
    // its use by this view.
    m_Router = &router;
}

void CTesmarinMediaDevicesView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // The rules test isVisible(), so showing the view changes their answer even when the selection
    // does not. Hiding it is handled the same way.
    emit CommandStateChanged();
}

void CTesmarinMediaDevicesView::hideEvent(QHideEvent* event) {
    QTableView::hideEvent(event);
    emit CommandStateChanged();
}

bool CTesmarinMediaDevicesView::event(QEvent* event) {
    // The bus delivers its messages as Qt events whose type is looked up at run time, so it is
    // compared here and not in a switch.
    if (event->type() == CMessageBus::Instance().EventType(msgUpdateDevices)) {
        PopulateView();
        // The renderer listener tells this view only; the player's renderers change with it.
        if (m_Hooks.playerDevicesChanged) m_Hooks.playerDevicesChanged();
        return true;
    }
    // Delete here deletes a device: the main window's Delete shortcut (library items) must not see it.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Accepting the override makes Qt send the key as an ordinary press, which keyPressEvent
        // then handles.
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void CTesmarinMediaDevicesView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        // Goes through the same handler as the command, so the one-row condition and the question
        // apply to the key too.
        OnDevicesDelete();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CTesmarinMediaDevicesView::contextMenuEvent(QContextMenuEvent* event) {
    // Until Register has been called there are no commands to offer, and no menu opens.
    if (!m_Router) return;
    // The commands' own entries, enabled by their rules.
    QMenu menu(this);
    // A 0 in the list stands for a separator; an id the router does not know becomes one too.
    for (unsigned id : {CommandId::kEditDevice, 0u, CommandId::kDeleteDevice, CommandId::kDeleteAllDevices, 0u,
                        CommandId::kRefreshDevices, 0u, CommandId::kDeleteTranscodedFiles}) {
        CCommand* command = id ? m_Router->Find(id) : nullptr;
        if (!command) {
            menu.addSeparator();
            continue;
        }
        menu.addAction(command->EntryWithText(CCommand::MenuTextOf(id), &menu));
        // Brings the entry's state up to date before the menu opens, since the router's own
        // refresh may still be pending.
        command->Refresh();
    }
    menu.exec(event->globalPos());
}
