#pragma once
// The server as a systemd service: the unit that "install" writes, the polkit
// rule of "update", the event log (syslog) writers, and the service run that
// reports its states to systemd.

#include <string>

namespace tsm::server {

inline constexpr const char* kServiceUnit = "tesmarin-media-server.service";
inline constexpr const char* kServiceUser = "tesmarin";

// Where "install" and "update" write, and the installed program "install" names
// when it runs from the build tree; tests point them into folders of their own.
struct ServiceFilePaths {
    std::string unitFile = "/etc/systemd/system/tesmarin-media-server.service";
    std::string polkitRule = "/etc/polkit-1/rules.d/50-tesmarin-media.rules";
    std::string installedProgram;  // <prefix>/bin/TesmarinMediaServer of the build's install rule
};
ServiceFilePaths& GetServiceFilePaths();

// The unit for the program at that path.
std::string ServiceUnitText(const std::string& programPath);
// Lets members of the service's group start, stop and restart the unit, and nothing else.
std::string PolkitRuleText();

// Service states, as the verbs and the status reports name them.
enum class ServiceStatus { kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4 };

// Reports a state to systemd; pending states carry the next check point (1, 2, 3 ...
// over the life of the process) in their STATUS text. False when nothing could be sent.
bool SvcSetStatus(ServiceStatus status, unsigned long exitCode, unsigned long waitHintMs);

// The service run: start pending, Start, READY, wait for the stop event, STOPPING,
// Stop, stopped. Returns the exit code: 0, or 4 when the server did not start.
int SvcMain();

}  // namespace tsm::server

// The verbs "install", "uninstall" and "update"; 0, or 1 when a step failed
// (not root, a program the service user cannot run, the unit could not be written
// or enabled).
int SvcInstall();
int SvcUninstall();
int SvcSetDACL();

// The event log: "%s failed w/err 0x%08lx" and "%s info 0x%08lx" into syslog.
void SvcLogEvent(const std::string& message, bool error);
void SvcLogError(const char* function, unsigned long code);
void SvcLogInfo(const char* function, unsigned long code);
