/*
 * Maps a service state to the button's command and caption, and remembers the last command so that
 * Show can report a change.
 */
#include "desktop/Base/ServerButtonState.h"

#include "desktop/Base/CommandIds.h"
#include "platform/os/ServiceManager.h"

unsigned CServerButtonState::CommandFor(int serviceState) {
    if (serviceState == tsm::os::kServiceRunning) return CommandId::kStopServer;
    if (serviceState == tsm::os::kServiceStopped) return CommandId::kStartServer;
    return CommandId::kServerPending;
}

// Must branch exactly as CommandFor does, because Show notices a new caption only through a new
// command.
unsigned CServerButtonState::CaptionFor(int serviceState) {
    if (serviceState == tsm::os::kServiceRunning) return 605;
    if (serviceState == tsm::os::kServiceStopped) return 604;
    return 606;
}

// Compares commands, not states: going from 2 to 3 keeps the pending command and returns false.
bool CServerButtonState::Show(int serviceState) {
    const unsigned command = CommandFor(serviceState);
    if (command == m_Command) return false;
    m_Command = command;
    return true;
}
