#include "desktop/Player/TesmarinMediaPlayerFrame.h"

#include <QAction>
#include <QSplitter>
#include <QVBoxLayout>

#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Widgets/ControlDeviceMute.h"
#include "desktop/Widgets/ControlDevicePause.h"
#include "desktop/Widgets/ControlDevicePlay.h"

namespace {

struct PlayerCommand {
    unsigned id;
    unsigned textId;  // the menu's text; the shown state's caption for the second command of a pair
};

// Carried out by the devices view (the selected renderer, or every listed one).
constexpr PlayerCommand kDevicesCommands[] = {
    {CommandId::kStartPlayback, 40071},
    {CommandId::kStopPlayback, 673},
    {CommandId::kPausePlayback, 40072},
    {CommandId::kResumePlayback, 672},
    {CommandId::kMute, 40076},
    {CommandId::kUnmute, 733},
    {CommandId::kPreviousFile, 40074},
    {CommandId::kNextFile, 40075},
    {CommandId::kStopAllPlayback, 40073},
    {CommandId::kLoopPlayback, 40080},
    {CommandId::kRefreshRenderers, 40065},
};
// Carried out by the queue view on the selected renderers' queue.
constexpr PlayerCommand kQueueCommands[] = {
    {CommandId::kRemoveFromPlaylist, 40069}, {CommandId::kClearPlaylist, 40070},   {CommandId::kMoveUp, 40077},
    {CommandId::kMoveDown, 40078},           {CommandId::kShufflePlaylist, 40079},
};

// A state entry shows the state its rule gives in the way of its control, and its
// first state (play, pause, mute) from the start.
template <class Control>
void ShowStateAs(CCommand& command) {
    command.SetStateView([](QAction* entry, bool state) { Control(entry).UpdateCommand(state); });
    Control(command.Action()).UpdateCommand(true);
}

}  // namespace

CTesmarinMediaPlayerFrame::CTesmarinMediaPlayerFrame(CTesmarinMediaPlayerDevicesView::Hooks hooks, QWidget* parent)
    : QWidget(parent), m_Splitter(new QSplitter(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("PlayerFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Splitter);
    // The queue view refills from the devices view's selection: the devices view comes first.
    m_Devices = new CTesmarinMediaPlayerDevicesView(std::move(hooks), m_Splitter);
    m_Queue = new CTesmarinMediaPlayerView(m_Devices, m_Splitter);
    m_Devices->SetQueue(m_Queue);
    // Start Playback needs a queue: the devices view's toolbar follows the queue's rows.
    connect(m_Queue, &CTesmarinMediaPlayerView::CommandStateChanged, m_Devices,
            &CTesmarinMediaPlayerDevicesView::UpdateToolBar);
    m_Devices->UpdateToolBar();
    m_Splitter->addWidget(m_Devices);
    m_Splitter->addWidget(m_Queue);
    m_Splitter->setSizes({120, 250});
    m_Splitter->setChildrenCollapsible(false);
    setMinimumWidth(50);
}

void CTesmarinMediaPlayerFrame::Register(CCommandRouter& router) {
    CTesmarinMediaPlayerDevicesView* devices = m_Devices;
    CTesmarinMediaPlayerView* queue = m_Queue;
    for (const PlayerCommand& each : kDevicesCommands)
        router.Add(
            each.id, each.textId, [devices, id = each.id] { devices->RunShown(id); },
            [devices, id = each.id](CmdUI& ui) { ui = devices->EntryState(id); });
    for (const PlayerCommand& each : kQueueCommands)
        router.Add(
            each.id, each.textId, [queue, id = each.id] { queue->RunCommand(id); },
            [queue, id = each.id](CmdUI& ui) { queue->UpdateCommand(id, ui); });
    ShowStateAs<CControlDevicePlay>(*router.Find(CommandId::kStartPlayback));
    ShowStateAs<CControlDevicePause>(*router.Find(CommandId::kPausePlayback));
    ShowStateAs<CControlDeviceMute>(*router.Find(CommandId::kMute));
    router.RefreshSoonOn(m_Devices, &CTesmarinMediaPlayerDevicesView::CommandStateChanged);
    router.RefreshSoonOn(m_Queue, &CTesmarinMediaPlayerView::CommandStateChanged);
}
