#pragma once
// The remote-player pane over scripted renderers: the test's map, and threads
// on the virtual clock. The scripted renderer answers every action here, so the
// wait for an answer is a minute: only a lost answer runs it out, not a busy machine.

#include "ScriptedRenderer.h"
#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"
#include "desktop/Remote/RemotePlayerMap.h"

namespace tsm::test {

inline CTesmarinMediaPlayerDevicesView::Hooks ScriptedPlayerHooks(ScriptedLink& link, CRemotePlayerMap& players,
                                                                  RecordingUi& ui, VirtualClock& clock) {
    CTesmarinMediaPlayerDevicesView::Hooks hooks;
    hooks.link = [&link] { return &link; };
    hooks.players = [&players] { return &players; };
    clock.actionWaitMs = 60000;
    hooks.makePlayer = [&link, &ui, &clock](long long id) {
        return std::make_unique<CThreadRemotePlayer>(id, &link, &ui, clock.Make());
    };
    return hooks;
}

}  // namespace tsm::test
