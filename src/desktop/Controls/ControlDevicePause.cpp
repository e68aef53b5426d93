/*
 * Switches between the pause command (true) and the play command (false).
 */
#include "desktop/Controls/ControlDevicePause.h"

bool CControlDevicePause::UpdateCommand(bool state) {
    return state ? Show(32864, 671) : Show(32865, 672);
}
