#include "desktop/Widgets/ControlDevicePlay.h"

bool CControlDevicePlay::UpdateCommand(bool state) {
    return state ? Show(32891, 737) : Show(32863, 673);
}
