#pragma once
// The selected renderer's play entry: Play (start playback) while it does not play,
// Stop while it plays or is paused.

#include "desktop/Widgets/ControlStateButton.h"

class CControlDevicePlay : public CControlStateButton {
public:
    using CControlStateButton::CControlStateButton;
    bool UpdateCommand(bool state);
};
