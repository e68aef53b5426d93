/*
 * Turns a flag into the entry's command: true offers Pause Playback, false Resume Playback.
 */
#include "desktop/Widgets/ControlDevicePause.h"

#include "desktop/Base/CommandIds.h"

bool CControlDevicePause::UpdateCommand(bool state) {
    return state ? Show(CommandId::kPausePlayback, 671) : Show(CommandId::kResumePlayback, 672);
}
