/*
 * Derives command and caption from the same service state, keeping them matched.
 */
#include "desktop/Controls/ControlServer.h"

#include "desktop/MainFrame/ServerButtonState.h"

bool CControlServer::UpdateCommand(int serviceState) {
    return Show(CServerButtonState::CommandFor(serviceState), CServerButtonState::CaptionFor(serviceState));
}
