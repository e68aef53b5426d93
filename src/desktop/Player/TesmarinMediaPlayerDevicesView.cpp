/*
 * Lists the configured devices that match a renderer now reported by the player link, and sees
 * that each has a player thread. PopulateView rebuilds the rows from scratch, while progress texts
 * and the sort order live outside the rows and outlast it. Commands find the player of the
 * selected row and hand it a request that its own thread carries out. After a request, a selection
 * change or a message from a renderer, ShowCommandState reads the player again, redraws the tool
 * bar and signals the change.
 */
#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QToolBar>

#include "common/RegisteredMessages.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Devices/Device.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBFuncsXml.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/ProgramPlayerLink.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIcons.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/MessageBus.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/OutsideName.h"
#include "desktop/Base/Profile.h"
#include "desktop/Markup/RichTextDelegate.h"
#include "desktop/Player/PostedRemotePlayerUi.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Player/ToolBarOverTable.h"
#include "desktop/Remote/ControllerPlayerLink.h"
#include "desktop/Remote/DeviceBaseUrl.h"
#include "desktop/Remote/LoopPlaybackSetting.h"
#include "desktop/Remote/RemotePlayerMap.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "desktop/Report/DeviceRecord.h"
#include "desktop/Report/ReportCellDelegate.h"
#include "desktop/Report/ThumbnailCache.h"
#include "desktop/Widgets/ControlDeviceMute.h"
#include "desktop/Widgets/ControlDevicePause.h"
#include "desktop/Widgets/ControlDevicePlay.h"
#include "platform/runtime/LogText.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/DeviceData.h"

#define VIEW_LOG(level, function, ...) DESKTOP_LOG(level, "TesmarinMediaPlayerDevicesView", function, __VA_ARGS__)

namespace {

// The characters of a renderer's name a row shows, as in the Play To Device menu.
constexpr std::size_t kNameChars = 40;

// An unset hook and a hook that finds nothing both give null, so callers have one case to check.
template <class T>
T* Call(const std::function<T*()>& hook) {
    return hook ? hook() : nullptr;
}

// The pairs a state entry switches between.
using DevicesView = CTesmarinMediaPlayerDevicesView;
// A side joins the method that runs a command with the rule that tells its state. Mute and Unmute
// share one rule, since both depend on the same facts.
constexpr DevicesView::Side kStartSide{&DevicesView::Start, &DevicesView::StartState},
    kStopSide{&DevicesView::Stop, &DevicesView::StopState}, kPauseSide{&DevicesView::Pause, &DevicesView::PauseState},
    kResumeSide{&DevicesView::Resume, &DevicesView::ResumeState},
    kMuteSide{&DevicesView::Mute, &DevicesView::MuteState}, kUnmuteSide{&DevicesView::Unmute, &DevicesView::MuteState};

// Takes its text by value because EscapeXML changes the string in place.
std::string Escaped(std::string text) {
    CDBFuncsXml::EscapeXML(text);
    return text;
}

}  // namespace

// The hooks ask for the application at each call instead of keeping a pointer, so a view made
// before the application object exists gets null then and the real objects later.
CTesmarinMediaPlayerDevicesView::Hooks CTesmarinMediaPlayerDevicesView::ProgramHooks() {
    Hooks hooks;
    hooks.link = [] { return ProgramPlayerLink(); };
    hooks.players = [] { return CTesmarinMediaApp::Get() ? &CTesmarinMediaApp::Get()->RemotePlayers() : nullptr; };
    hooks.devices = [] { return CTesmarinMediaApp::Get() ? CTesmarinMediaApp::Get()->GetDevices() : nullptr; };
    hooks.makePlayer = [](long long deviceID) {
        return std::make_unique<CThreadRemotePlayer>(deviceID, ProgramPlayerLink(), &CPostedRemotePlayerUi::Instance());
    };
    return hooks;
}

CTesmarinMediaPlayerDevicesView::CTesmarinMediaPlayerDevicesView(Hooks hooks, QWidget* parent)
    : QWidget(parent),
      m_Hooks(std::move(hooks)),
      m_Table(new QTableView(this)),
      m_ToolBar(new QToolBar(this)),
      m_Loop(tsm::desktop::profile::GetInt("Settings", "loopRemotePlayerPlayback", 1) != 0) {
    setObjectName(QStringLiteral("PlayerDevicesView"));
    // The stored choice is passed on at once, so it applies before the user first touches the loop
    // command.
    CLoopPlaybackSetting::Set(m_Loop);
    StackToolBarOverTable(this, m_ToolBar, m_Table);
    m_ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    using V = CTesmarinMediaPlayerDevicesView;
    // The lambda reads m_Play only when it is called. The first call comes from PopulateView at
    // the end of the constructor, when the member has long been assigned.
    m_Play = std::make_unique<CControlDevicePlay>(AddToolBarEntry(
        CommandId::kStartPlayback, kStartSide, kStopSide, [this](bool state) { m_Play->UpdateCommand(state); }));
    m_Pause = std::make_unique<CControlDevicePause>(AddToolBarEntry(
        CommandId::kPausePlayback, kPauseSide, kResumeSide, [this](bool state) { m_Pause->UpdateCommand(state); }));
    const Side previous{&V::Previous, &V::SkipState}, next{&V::Next, &V::SkipState};
    // The order of these calls fixes the action numbers: Next File is 3 and Mute is 4, the indexes
    // used below and in Retranslate.
    AddToolBarEntry(CommandId::kPreviousFile, previous, previous);
    AddToolBarEntry(CommandId::kNextFile, next, next);
    m_Mute = std::make_unique<CControlDeviceMute>(AddToolBarEntry(
        CommandId::kMute, kMuteSide, kUnmuteSide, [this](bool state) { m_Mute->UpdateCommand(state); }));
    // Without a selected player no rule gives a state and UpdateToolBar leaves the faces alone, so
    // the three switching buttons get their first face here.
    m_Play->UpdateCommand(true);
    m_Pause->UpdateCommand(true);
    m_Mute->UpdateCommand(true);
    // Next File and Mute show their pictures alone.
    for (QAction* action : {m_ToolBar->actions()[3], m_ToolBar->actions()[4]}) action->setIconText(QString());

    auto* thumbnails = new CThumbnailCache(this);
    // The model has to be set before the selection signal is connected below, because setModel
    // gives the table a new selection model.
    m_Table->setModel(&m_Model);
    m_Table->setItemDelegateForColumn(0, new CReportCellDelegate(*thumbnails, this));
    m_Table->setItemDelegateForColumn(1, new CRichTextDelegate(this));
    m_Table->verticalHeader()->hide();
    m_Table->setShowGrid(false);
    m_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Table->setColumnWidth(0, 16);
    QHeaderView* header = m_Table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setStretchLastSection(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 means that no column shows an arrow.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    ShowCaptions();
    // Only the title sorts; a click on it again turns the order round.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int column) {
        // An empty m_SortOrder is not equal to ascending, so the first click on the title sorts
        // ascending, the second descending, the third ascending again.
        if (column == kTitleColumn)
            m_SortOrder = m_SortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        // Runs for the other column too: if the title has an order, this puts the arrow back on
        // it.
        SortRows();
        // The header turned its arrow itself: only the title shows an order.
        if (!m_SortOrder) header->setSortIndicator(-1, Qt::AscendingOrder);
    });
    // The queue view is refilled before the commands are refreshed, because StartState depends on
    // its row count.
    connect(m_Table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_Queue) m_Queue->PopulateView();
        ShowCommandState();
        emit SelectionChanged();
    });

    m_Handle = CMessageBus::Instance().Register(this);
    // Comes last, since it uses the table's selection, the hooks and the tool bar entries.
    PopulateView();
}

CTesmarinMediaPlayerDevicesView::~CTesmarinMediaPlayerDevicesView() { CMessageBus::Instance().Unregister(this); }

void CTesmarinMediaPlayerDevicesView::SetQueue(CTesmarinMediaPlayerView* queue) { m_Queue = queue; }

// The bus assigns its event types at run time, so they are compared one by one; they could not be
// case labels of a switch.
bool CTesmarinMediaPlayerDevicesView::event(QEvent* event) {
    if (event->type() == CMessageBus::Instance().EventType(msgUpdateDevices)) {
        PopulateView();
        return true;
    }
    if (event->type() == CMessageBus::Instance().EventType(msgRendererStateChanged)) {
        ShowCommandState();
        return true;
    }
    return QWidget::event(event);
}

// The name is cut before it is escaped, so the limit counts shown characters and the cut cannot
// split an entity. An empty name is replaced by message 484, and a device without a definition
// gets an empty last part.
std::string CTesmarinMediaPlayerDevicesView::GetDeviceMarkup(const CDBDevice& device) {
    const CDevice* definition = device.GetDefinition();
    // A name is cut to the room the Play To Device menu gives it, so that a long one
    // leaves the address in the pane. The address comes from the renderer's own
    // description: escaped like the names.
    const std::string name =
        COutsideName::Isolated(tsm::str::Utf8Shorten(COutsideName::Shown(device.DeviceFriendlyName), kNameChars));
    return "<TextBlock Padding='2,0,2,0'><Bold>" +
           (device.DeviceFriendlyName.empty() ? CMsg(484).Text() : Escaped(name)) + "</Bold>, IP: <Bold>" +
           Escaped(device.IPAddress) + "</Bold>, " + Escaped(definition ? definition->DisplayName : std::string()) +
           "</TextBlock>";
}

// Adds a second, italic line below the device while a progress message is set for it.
std::string CTesmarinMediaPlayerDevicesView::RowMarkup(const CDBDevice& device) const {
    const int progress = GetProgress(device.ID);
    std::string markup = GetDeviceMarkup(device);
    if (progress == 0) return markup;
    return "<StackPanel>" + markup + "<TextBlock Padding='2,0,2,0'><Italic>" + Escaped(CMsg(progress).Text()) +
           "</Italic></TextBlock></StackPanel>";
}

// The map is updated first, because RowMarkup reads it back. A device without a row keeps its
// entry, and the text appears when PopulateView next adds the row.
void CTesmarinMediaPlayerDevicesView::SetProgress(long long deviceID, int stringId) {
    if (stringId == 0)
        m_Progress.erase(deviceID);
    else
        m_Progress[deviceID] = stringId;
    for (int row = 0; row < m_Model.rowCount(); ++row)
        if (const CDBDevice* device = DeviceAt(row); device && device->ID == deviceID)
            m_Model.SetCaption(row, 1, RowMarkup(*device));
}

// 0 always means no progress, as SetProgress erases an entry rather than storing 0.
int CTesmarinMediaPlayerDevicesView::GetProgress(long long deviceID) const {
    auto found = m_Progress.find(deviceID);
    return found == m_Progress.end() ? 0 : found->second;
}

// The device belongs to the row's record, so the pointer must not be kept across PopulateView,
// which clears the model.
const CDBDevice* CTesmarinMediaPlayerDevicesView::DeviceAt(int row) const {
    const CReportRecord* record = m_Model.Record(row);
    return record ? record->Device() : nullptr;
}

// Returns -1 when no row matches. An empty UUID would match the first row without one, so
// PopulateView does not search for it.
int CTesmarinMediaPlayerDevicesView::FindDeviceRecord(const std::string& uuid) const {
    for (int row = 0; row < m_Model.rowCount(); ++row)
        if (const CDBDevice* device = DeviceAt(row); device && tsm::str::EqualsNoCase(device->DeviceUUID, uuid))
            return row;
    return -1;
}

// Rebuilds the list in four steps: remember the selection, read devices and renderers, match them
// and start missing players, then sort and select again. Without a configuration or a link the
// list ends up empty.
void CTesmarinMediaPlayerDevicesView::PopulateView() {
    const char* function = "CTesmarinMediaPlayerDevicesView::PopulateView";
    // The selection is kept as a UUID because row numbers and records do not outlast the rebuild.
    std::string selectedUUID;
    for (const QModelIndex& index : m_Table->selectionModel()->selectedRows())
        if (const CDBDevice* device = DeviceAt(index.row())) selectedUUID = device->DeviceUUID;
    m_Model.Clear();
    CDBConfig* config = CDBConfig::GetDB(false, false);
    CRemotePlayerLink* link = Call(m_Hooks.link);
    CRemotePlayerMap* players = Call(m_Hooks.players);
    std::vector<std::unique_ptr<CDBDevice>> devices;
    if (config) config->GetDevices(devices);
    std::vector<CRemotePlayerLink::Device> renderers;
    if (link) link->GetRenderers(renderers);
    VIEW_LOG(INFO, function, "Found renderers: %d", static_cast<int>(renderers.size()));
    std::vector<std::string> hosts;
    for (const auto& renderer : renderers) {
        // Runs parallel to `renderers`: hosts[i] belongs to renderers[i].
        hosts.push_back(DeviceBaseUrl(*renderer).GetHost());
        VIEW_LOG(INFO, function, "Renderer: %s (%s)", EscapeLogText(renderer->GetUUID()).c_str(),
                 EscapeLogText(hosts.back()).c_str());
    }
    CDevices* definitions = Call(m_Hooks.devices);
    for (auto& device : devices) {
        // The definition is filled in before the markup is built, which shows its display name.
        if (!device->GetDefinition() && definitions)
            device->SetDefinition(definitions->GetDeviceDefinition(device->DeviceDefinition));
        VIEW_LOG(INFO, function, "Checking: %s (%s) %s", EscapeLogText(device->DeviceUUID).c_str(),
                 EscapeLogText(device->IPAddress).c_str(), EscapeLogText(device->DeviceDefinition).c_str());
        bool matched = false;
        // The loop does not stop at a match. A further matching renderer finds the player already
        // running, or gives a failed start another try.
        for (size_t i = 0; i < renderers.size(); ++i) {
            // A known UUID decides alone, so a device is still found after its address changes.
            // Only a device without one is matched by address.
            const bool match = device->DeviceUUID.empty()
                                   ? tsm::str::EqualsNoCase(hosts[i], device->IPAddress)
                                   : tsm::str::EqualsNoCase(renderers[i]->GetUUID(), device->DeviceUUID);
            if (!match) continue;
            // Set before any player is looked for, so a device whose thread cannot start still
            // gets its row.
            matched = true;
            if (!players) continue;
            // Players outlast a rebuild in the shared map; one that exists is kept, and its
            // playback goes on undisturbed.
            if (PlayerOf(device->ID)) {
                VIEW_LOG(INFO, function, "Found: %s (%s) %lld", EscapeLogText(device->DeviceUUID).c_str(),
                         EscapeLogText(device->IPAddress).c_str(), device->ID);
                continue;
            }
            VIEW_LOG(INFO, function, "Starting: %s (%s) %lld", EscapeLogText(device->DeviceUUID).c_str(),
                     EscapeLogText(device->IPAddress).c_str(), device->ID);
            std::unique_ptr<CThreadRemotePlayer> player = m_Hooks.makePlayer ? m_Hooks.makePlayer(device->ID) : nullptr;
            // StartPlayer gives 0 on success. After any other result the player is destroyed at
            // the end of this pass and never reaches the map.
            if (player && player->StartPlayer() == 0) {
                // A row bound by its address has its renderer's UUID now.
                if (device->DeviceUUID.empty()) device->DeviceUUID = player->GetRendererUUID();
                // The map takes ownership and `player` is empty afterwards, so the UUID has to be
                // read before this line.
                players->Add(std::move(player));
            } else {
                VIEW_LOG(SEVERE, function, "Unable to start thread for: %s: %lld",
                         EscapeLogText(device->DeviceUUID).c_str(), device->ID);
            }
        }
        if (!matched) continue;
        // Built before the next line moves the device into its record and leaves `device` null.
        const std::string markup = RowMarkup(*device);
        auto record = std::make_unique<CDeviceRecord>(std::move(device));
        record->SetCaption(1, markup);
        m_Model.AddRecord(std::move(record));
    }
    // Sorting comes before the search below, so that the row number found there is the final one.
    SortRows();
    if (!selectedUUID.empty()) {
        const int row = FindDeviceRecord(selectedUUID);
        // Selects nothing if the device has gone from the list.
        if (row >= 0) m_Table->selectRow(row);
    }
    ShowCommandState();
}

// Null covers both a missing map and a device without a player; Has is asked before Get.
CThreadRemotePlayer* CTesmarinMediaPlayerDevicesView::PlayerOf(long long deviceID) const {
    CRemotePlayerMap* players = Call(m_Hooks.players);
    return players && players->Has(deviceID) ? players->Get(deviceID) : nullptr;
}

void CTesmarinMediaPlayerDevicesView::GetSelectedDeviceIDs(std::list<long long>& ids) const {
    for (const QModelIndex& index : m_Table->selectionModel()->selectedRows())
        if (const CDBDevice* device = DeviceAt(index.row())) ids.push_back(device->ID);
}

// Null unless exactly one row is selected and its device has a player. The command methods and
// state rules rely on this as their test for something to act on.
CThreadRemotePlayer* CTesmarinMediaPlayerDevicesView::SelectedPlayer() const {
    const QModelIndexList rows = m_Table->selectionModel()->selectedRows();
    if (rows.size() != 1) return nullptr;
    const CDBDevice* device = DeviceAt(rows.front().row());
    return device ? PlayerOf(device->ID) : nullptr;
}

void CTesmarinMediaPlayerDevicesView::StartPlayback(long long fileID) {
    CThreadRemotePlayer* player = SelectedPlayer();
    if (!player) return;
    // The flag is set before the request is handed over, so the player's thread finds it set when
    // it takes the request.
    player->SetPlayingQueue(true);
    player->Ask(CThreadRemotePlayer::Request::PlayNext, fileID);
}

void CTesmarinMediaPlayerDevicesView::StopDevice(long long deviceID) {
    CThreadRemotePlayer* player = PlayerOf(deviceID);
    if (!player) return;
    // Cleared before the stop request for the same reason. CanSkip reads this flag too, so
    // skipping ends with the queue.
    player->SetPlayingQueue(false);
    player->Ask(CThreadRemotePlayer::Request::Stop);
}

// Adds a button that can switch between two commands. Previous and Next pass the same side twice
// and no `show`, so their face never changes.
QAction* CTesmarinMediaPlayerDevicesView::AddToolBarEntry(unsigned id, const Side& onTrue, const Side& onFalse,
                                                          std::function<void(bool state)> show) {
    QAction* action = m_ToolBar->addAction(CCommandIcons::Of(id, style()), QString());
    action->setObjectName(QString("command%1").arg(id));
    action->setData(id);
    const size_t index = m_ToolBarEntries.size();
    // Keeps an index, not a reference, because the entries may move as more are added. A click
    // runs the side the button shows, without asking the rule again as RunEntry does.
    connect(action, &QAction::triggered, this, [this, index] {
        const ToolBarEntry& entry = m_ToolBarEntries[index];
        (this->*(entry.showsTrue ? entry.onTrue : entry.onFalse).run)();
    });
    m_ToolBarEntries.push_back({action, onTrue, onFalse, std::move(show)});
    return action;
}

// The player's thread carries the requests out: the pane shows what it waits for, and the window goes on.
void CTesmarinMediaPlayerDevicesView::Start() {
    if (!SelectedPlayer()) return;
    // 0 stands for no particular file, as in Next.
    StartPlayback(0);
    ShowCommandState();
}

void CTesmarinMediaPlayerDevicesView::Stop() {
    if (!SelectedPlayer()) return;
    std::list<long long> ids;
    GetSelectedDeviceIDs(ids);
    for (long long each : ids) StopDevice(each);
    ShowCommandState();
}

void CTesmarinMediaPlayerDevicesView::Ask(CThreadRemotePlayer::Request request, long long fileID) {
    CThreadRemotePlayer* player = SelectedPlayer();
    if (!player) return;
    player->Ask(request, fileID);
    ShowCommandState();
}

void CTesmarinMediaPlayerDevicesView::Pause() { Ask(CThreadRemotePlayer::Request::Pause); }
void CTesmarinMediaPlayerDevicesView::Resume() { Ask(CThreadRemotePlayer::Request::Resume); }
void CTesmarinMediaPlayerDevicesView::Mute() { Ask(CThreadRemotePlayer::Request::Mute); }
void CTesmarinMediaPlayerDevicesView::Unmute() { Ask(CThreadRemotePlayer::Request::Unmute); }
void CTesmarinMediaPlayerDevicesView::Previous() { Ask(CThreadRemotePlayer::Request::PlayPrevious); }
void CTesmarinMediaPlayerDevicesView::Next() { Ask(CThreadRemotePlayer::Request::PlayNext, 0); }

// Works on the rows, not the selection. StopDevice passes over devices without a player, and the
// commands are refreshed once at the end.
void CTesmarinMediaPlayerDevicesView::StopAll() {
    for (int row = 0; row < m_Model.rowCount(); ++row)
        if (const CDBDevice* device = DeviceAt(row)) StopDevice(device->ID);
    ShowCommandState();
}

// The profile keeps the choice for the next start of the program; CLoopPlaybackSetting makes it
// count now.
void CTesmarinMediaPlayerDevicesView::ToggleLoop() {
    m_Loop = !m_Loop;
    tsm::desktop::profile::WriteInt("Settings", "loopRemotePlayerPlayback", m_Loop ? 1 : 0);
    CLoopPlaybackSetting::Set(m_Loop);
    ShowCommandState();
}

// Without a player this gives kOther, so the rules test SelectedPlayer separately before they set
// a state.
int CTesmarinMediaPlayerDevicesView::SelectedState() const {
    const CThreadRemotePlayer* player = SelectedPlayer();
    return player ? player->GetTransportState() : CThreadRemotePlayer::kOther;
}

// True stands for Start and false for Stop, so a playing renderer turns the entry to Stop. Without
// a player the state stays unset and the entry keeps its face. An empty queue disables Start; with
// no queue view set, the row count is not asked.
void CTesmarinMediaPlayerDevicesView::StartState(CmdUI& ui) const {
    const bool selected = SelectedPlayer() != nullptr;
    ui.enabled = selected && (!m_Queue || m_Queue->GetRowCount() > 0);
    if (selected) ui.state = SelectedState() != CThreadRemotePlayer::kPlaying;
}

void CTesmarinMediaPlayerDevicesView::StopState(CmdUI& ui) const {
    using T = CThreadRemotePlayer;
    const int state = SelectedState();
    // A paused renderer counts as going here, while StartState gives true for it: in a pause the
    // Play entry offers Start and the Stop entry offers Stop.
    const bool going = state == T::kPlaying || state == T::kPaused;
    ui.enabled = SelectedPlayer() && (going || state == T::kStopped || state == T::kNoMedia);
    if (SelectedPlayer()) ui.state = !going;
}

// Only a paused renderer gives false and so turns the entry to Resume.
void CTesmarinMediaPlayerDevicesView::PauseState(CmdUI& ui) const {
    using T = CThreadRemotePlayer;
    const int state = SelectedState();
    ui.enabled = SelectedPlayer() && (state == T::kPlaying || state == T::kPaused);
    if (SelectedPlayer()) ui.state = state != T::kPaused;
}

// Gives the same state as PauseState. EntryState takes `enabled` from this rule only when the
// entry shows Resume, which means in a pause.
void CTesmarinMediaPlayerDevicesView::ResumeState(CmdUI& ui) const {
    using T = CThreadRemotePlayer;
    const int state = SelectedState();
    ui.enabled = SelectedPlayer() && state != T::kStopped;
    if (SelectedPlayer()) ui.state = state != T::kPaused;
}

void CTesmarinMediaPlayerDevicesView::MuteState(CmdUI& ui) const {
    CThreadRemotePlayer* player = SelectedPlayer();
    ui.enabled = player && player->IsMuteReadable();
    // The mute entry enables itself when it switches: it is left alone for a renderer without mute.
    if (ui.enabled) ui.state = !player->IsMuted();
}

// The queue flag counts beside the transport state, so skipping stays possible while a queue is
// paused or between two files.
bool CTesmarinMediaPlayerDevicesView::CanSkip() const {
    CThreadRemotePlayer* player = SelectedPlayer();
    return player && (player->GetTransportState() == CThreadRemotePlayer::kPlaying || player->IsPlayingQueue());
}

bool CTesmarinMediaPlayerDevicesView::CanStopAll() const { return m_Model.rowCount() > 0; }

void CTesmarinMediaPlayerDevicesView::LoopState(CmdUI& ui) const { ui.checked = m_Loop; }

// Asks the entry's own rule which command to show, then that command's rule whether it is enabled.
// For the Play entry of a playing renderer, StartState gives false, so StopState decides and
// enables it.
CmdUI CTesmarinMediaPlayerDevicesView::EntryState(const Side& own, const Side& onTrue, const Side& onFalse) const {
    CmdUI ui;
    (this->*own.rule)(ui);
    // The entry shows another command: that one's rule decides whether it is enabled.
    if (ui.state) {
        // Only `enabled` is taken from the second rule; the state stays the one the entry's own
        // rule gave.
        CmdUI shown;
        (this->*(*ui.state ? onTrue : onFalse).rule)(shown);
        ui.enabled = shown.enabled;
    }
    return ui;
}

// Reads the rule at the moment of the call, so the command fits the player's state now. In a
// pause, PauseState gives false and Resume runs; with no state the entry runs its own command.
// `enabled` is not looked at: the commands themselves do nothing without a selected player.
void CTesmarinMediaPlayerDevicesView::RunEntry(const Side& own, const Side& onTrue, const Side& onFalse) {
    CmdUI ui;
    (this->*own.rule)(ui);
    (this->*(!ui.state ? own : *ui.state ? onTrue : onFalse).run)();
}

void CTesmarinMediaPlayerDevicesView::PlayEntry() { RunEntry(kStartSide, kStartSide, kStopSide); }
void CTesmarinMediaPlayerDevicesView::PlayEntryState(CmdUI& ui) const {
    ui = EntryState(kStartSide, kStartSide, kStopSide);
}
// Its own side is Stop, but the pair is the same as for Play: on a stopped renderer StopState
// gives true and this entry runs Start.
void CTesmarinMediaPlayerDevicesView::StopEntry() { RunEntry(kStopSide, kStartSide, kStopSide); }
void CTesmarinMediaPlayerDevicesView::StopEntryState(CmdUI& ui) const {
    ui = EntryState(kStopSide, kStartSide, kStopSide);
}
void CTesmarinMediaPlayerDevicesView::PauseEntry() { RunEntry(kPauseSide, kPauseSide, kResumeSide); }
void CTesmarinMediaPlayerDevicesView::PauseEntryState(CmdUI& ui) const {
    ui = EntryState(kPauseSide, kPauseSide, kResumeSide);
}
void CTesmarinMediaPlayerDevicesView::MuteEntry() { RunEntry(kMuteSide, kMuteSide, kUnmuteSide); }
void CTesmarinMediaPlayerDevicesView::MuteEntryState(CmdUI& ui) const {
    ui = EntryState(kMuteSide, kMuteSide, kUnmuteSide);
}

void CTesmarinMediaPlayerDevicesView::UpdateToolBar() {
    for (ToolBarEntry& entry : m_ToolBarEntries) {
        // The side now shown supplies the rule. In a pause StartState gives true and StopState
        // false, so the play button keeps the face it already has.
        const CmdUI ui = EntryState(entry.showsTrue ? entry.onTrue : entry.onFalse, entry.onTrue, entry.onFalse);
        // Entries without `show`, or whose rule gives no state, keep their face and only change
        // between enabled and disabled.
        if (ui.state && entry.show) {
            entry.show(*ui.state);
            entry.showsTrue = *ui.state;
        }
        entry.action->setEnabled(ui.enabled);
    }
}

// The tool bar is brought up to date before the signal, so listeners find both in step.
void CTesmarinMediaPlayerDevicesView::ShowCommandState() {
    UpdateToolBar();
    emit CommandStateChanged();
}

// The device ID is not needed: the commands depend on the selected player alone, which is read
// again whichever renderer changed.
void CTesmarinMediaPlayerDevicesView::RendererStateChanged(long long) { ShowCommandState(); }

void CTesmarinMediaPlayerDevicesView::ShowCaptions() {
    m_Model.SetCaptions({QString(), QString::fromStdString(CMsg(363).Text())});
}

// Until the title has been clicked, rows stay in the order the configuration gave. The arrow is
// set along with the sort, since a header click may have moved it.
void CTesmarinMediaPlayerDevicesView::SortRows() {
    if (!m_SortOrder) return;
    m_Model.sort(kTitleColumn, *m_SortOrder);
    m_Table->horizontalHeader()->setSortIndicator(kTitleColumn, *m_SortOrder);
}

void CTesmarinMediaPlayerDevicesView::Retranslate() {
    ShowCaptions();
    // The row markup holds translated text, so the rows are built again. m_Progress keeps message
    // numbers, not texts, and so its lines follow the new language too.
    PopulateView();
    for (CControlStateButton* button :
         std::initializer_list<CControlStateButton*>{m_Play.get(), m_Pause.get(), m_Mute.get()})
        if (button) button->Retranslate();
    // Next File and Mute show their pictures alone.
    for (QAction* action : {m_ToolBar->actions()[3], m_ToolBar->actions()[4]}) action->setIconText(QString());
}
