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
    // Carried out by the devices view (the selected renderer, or every listed one). The
    // second command of a state entry's pair has the caption the entry shows it with.
    using Devices = CTesmarinMediaPlayerDevicesView;
    const CCommandRouter::Of<Devices> devices(router, *m_Devices);
    devices.Add(CommandId::kStartPlayback, &Devices::PlayEntry, &Devices::PlayEntryState);
    devices.Add(CommandId::kStopPlayback, 673, &Devices::StopEntry, &Devices::StopEntryState);
    devices.Add(CommandId::kPausePlayback, &Devices::PauseEntry, &Devices::PauseEntryState);
    devices.Add(CommandId::kResumePlayback, 672, &Devices::PauseEntry, &Devices::PauseEntryState);
    devices.Add(CommandId::kMute, &Devices::MuteEntry, &Devices::MuteEntryState);
    devices.Add(CommandId::kUnmute, 733, &Devices::MuteEntry, &Devices::MuteEntryState);
    devices.Add(CommandId::kPreviousFile, &Devices::Previous, &Devices::CanSkip);
    devices.Add(CommandId::kNextFile, &Devices::Next, &Devices::CanSkip);
    devices.Add(CommandId::kStopAllPlayback, &Devices::StopAll, &Devices::CanStopAll);
    devices.Add(CommandId::kLoopPlayback, &Devices::ToggleLoop, &Devices::LoopState);
    devices.Add(CommandId::kRefreshRenderers, &Devices::Refresh);
    // Carried out by the queue view on the selected renderers' queue.
    using Queue = CTesmarinMediaPlayerView;
    const CCommandRouter::Of<Queue> queue(router, *m_Queue);
    queue.Add(CommandId::kRemoveFromPlaylist, &Queue::RemoveSelected, &Queue::CanRemove);
    queue.Add(CommandId::kClearPlaylist, &Queue::Clear, &Queue::CanClear);
    queue.Add(CommandId::kMoveUp, &Queue::MoveUp, &Queue::CanMove);
    queue.Add(CommandId::kMoveDown, &Queue::MoveDown, &Queue::CanMove);
    queue.Add(CommandId::kShufflePlaylist, &Queue::Shuffle, &Queue::CanShuffle);
    ShowStateAs<CControlDevicePlay>(*router.Find(CommandId::kStartPlayback));
    ShowStateAs<CControlDevicePause>(*router.Find(CommandId::kPausePlayback));
    ShowStateAs<CControlDeviceMute>(*router.Find(CommandId::kMute));
    router.RefreshSoonOn(m_Devices, &CTesmarinMediaPlayerDevicesView::CommandStateChanged);
    router.RefreshSoonOn(m_Queue, &CTesmarinMediaPlayerView::CommandStateChanged);
}
