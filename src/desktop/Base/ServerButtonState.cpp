#include "desktop/Base/ServerButtonState.h"

unsigned CServerButtonState::CommandFor(int serviceState) {
    if (serviceState == 4) return 32785;
    if (serviceState == 1) return 32784;
    return 32812;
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
