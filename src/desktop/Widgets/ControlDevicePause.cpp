#include "desktop/Widgets/ControlDevicePause.h"

bool CControlDevicePause::UpdateCommand(bool state) {
    return state ? Show(32864, 671) : Show(32865, 672);
}
