#pragma once
// The Main toolbar's server button: Start Server while the service is stopped,
// Stop Server while it runs, Pending... in every other state (also when the
// service cannot be queried).

#include "desktop/Widgets/ControlStateButton.h"

class CControlServer : public CControlStateButton {
public:
    using CControlStateButton::CControlStateButton;
    // A service state as the service manager query gives it (1 stopped, 4 running ...).
    bool UpdateCommand(int serviceState);
};
