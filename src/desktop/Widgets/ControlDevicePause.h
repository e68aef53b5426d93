#pragma once
// The selected renderer's pause entry: Pause Playback, or Resume Playback while it
// is paused.

#include "desktop/Widgets/ControlStateButton.h"

class CControlDevicePause : public CControlStateButton {
public:
    using CControlStateButton::CControlStateButton;
    bool UpdateCommand(bool state);
};
