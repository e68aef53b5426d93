#pragma once
// The selected renderer's mute entry: Mute, or Unmute while it is muted. Showing a
// renderer's mute state also enables the entry.

#include "desktop/Widgets/ControlStateButton.h"

class CControlDeviceMute : public CControlStateButton {
public:
    using CControlStateButton::CControlStateButton;
    bool UpdateCommand(bool state);
};
