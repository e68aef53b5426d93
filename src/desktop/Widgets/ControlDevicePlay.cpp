/*
 * Turns a flag into the entry's command: true offers Start Playback, false Stop Playback.
 */
#include "desktop/Widgets/ControlDevicePlay.h"

#include "desktop/Base/CommandIds.h"

bool CControlDevicePlay::UpdateCommand(bool state) {
    return state ? Show(CommandId::kStartPlayback, 737) : Show(CommandId::kStopPlayback, 673);
}
