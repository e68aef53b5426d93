#include "platform/os/SystemLog.h"

#include <syslog.h>

#include <mutex>

namespace tsm::os {

namespace {

std::mutex s_SystemLogLock;
SystemLog::Sink s_Sink;

}  // namespace

void SystemLog::Write(Kind kind, const std::string& message) {
    std::lock_guard<std::mutex> guard(s_SystemLogLock);
    if (s_Sink) {
        s_Sink(kind, message);
        return;
    }
    // Opened and closed per message: entries are rare and the ident stays ours
    // even when a library opened syslog under another name in between.
    ::openlog(kIdent, LOG_PID, LOG_DAEMON);
    ::syslog(kind == Kind::kError ? LOG_ERR : LOG_INFO, "%s", message.c_str());
    ::closelog();
}

void SystemLog::SetSinkForTesting(Sink sink) {
    std::lock_guard<std::mutex> guard(s_SystemLogLock);
    s_Sink = std::move(sink);
}

}  // namespace tsm::os
