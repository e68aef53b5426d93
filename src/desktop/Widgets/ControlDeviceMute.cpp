#include "desktop/Widgets/ControlDeviceMute.h"

#include <QAction>

bool CControlDeviceMute::UpdateCommand(bool state) {
    const bool changed = state ? Show(32882, 732) : Show(32883, 733);
    if (Action()) Action()->setEnabled(true);
    return changed;
}
