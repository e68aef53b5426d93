/*
 * Passes the service state through CServerButtonState to get the matching command and caption,
 * then shows both.
 */
#include "desktop/Widgets/ControlServer.h"

#include "desktop/Base/ServerButtonState.h"

bool CControlServer::UpdateCommand(int serviceState) {
    return Show(CServerButtonState::CommandFor(serviceState), CServerButtonState::CaptionFor(serviceState));
}
