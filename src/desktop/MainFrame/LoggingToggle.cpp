#include "desktop/MainFrame/LoggingToggle.h"

#include "desktop/Base/Msg.h"

namespace {
constexpr int kRunning = 4;
constexpr int kStopped = 1;
}  // namespace

std::string CLoggingToggle::LinkText(int serviceState, bool enable) {
    return CMsg::Format(611, {CMsg(serviceState == kRunning ? 532 : 608).Text(), CMsg(enable ? 609 : 610).Text()});
}

CLoggingToggle::ServerAction CLoggingToggle::ActionFor(int serviceState) {
    if (serviceState == kRunning) return ServerAction::kStop;
    if (serviceState == kStopped) return ServerAction::kStart;
    return ServerAction::kNone;
}
