/*
 * Turns a mute flag into the entry's command and caption: true offers Mute, false Unmute.
 */
#include "desktop/Widgets/ControlDeviceMute.h"

#include <QAction>

#include "desktop/Base/CommandIds.h"

bool CControlDeviceMute::UpdateCommand(bool state) {
    const bool changed = state ? Show(CommandId::kMute, 732) : Show(CommandId::kUnmute, 733);
    // Runs on every call, even when the id stayed the same, so an entry disabled in between is
    // usable again.
    if (Action()) Action()->setEnabled(true);
    return changed;
}
