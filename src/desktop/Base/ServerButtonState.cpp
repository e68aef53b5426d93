#include "desktop/Base/ServerButtonState.h"

#include "desktop/Base/CommandIds.h"

unsigned CServerButtonState::CommandFor(int serviceState) {
    if (serviceState == 4) return CommandId::kStopServer;
    if (serviceState == 1) return CommandId::kStartServer;
    return CommandId::kServerPending;
}

unsigned CServerButtonState::CaptionFor(int serviceState) {
    if (serviceState == 4) return 605;
    if (serviceState == 1) return 604;
    return 606;
}

bool CServerButtonState::Show(int serviceState) {
    const unsigned command = CommandFor(serviceState);
    if (command == m_Command) return false;
    m_Command = command;
    return true;
}
