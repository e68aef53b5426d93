/*
 * Chooses the text and the action of the logging link from the service state, keeping nothing
 * between calls.
 */
#include "desktop/MainFrame/LoggingToggle.h"

#include "desktop/Base/Msg.h"
#include "platform/os/ServiceManager.h"

std::string CLoggingToggle::LinkText(int serviceState, bool enable) {
    // Any state other than running gets text 608, pending ones too, though ActionFor answers kNone
    // for those.
    return CMsg::Format(
        611, {CMsg(serviceState == tsm::os::kServiceRunning ? 532 : 608).Text(), CMsg(enable ? 609 : 610).Text()});
}

CLoggingToggle::ServerAction CLoggingToggle::ActionFor(int serviceState) {
    if (serviceState == tsm::os::kServiceRunning) return ServerAction::kStop;
    if (serviceState == tsm::os::kServiceStopped) return ServerAction::kStart;
    return ServerAction::kNone;
}
