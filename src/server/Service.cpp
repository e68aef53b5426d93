/*
 * Runs the media server under systemd and carries out the verbs that install it, remove it and let
 * a group control it. SvcMain starts the server, then loops until the stop event is set, watching
 * for stop signals and a return from standby, and reports its states through SvcSetStatus. The
 * verbs check for administrator rights before they change the system, then write or remove the
 * files named by GetServiceFilePaths. The unit, the polkit rule and the useradd call share
 * kServiceUser as the name of both account and group, so they have to change together.
 */
#include "server/Service.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/os/ProgramPath.h"
#include "platform/os/ServiceControl.h"
#include "platform/os/ServiceNotify.h"
#include "platform/os/StopSignals.h"
#include "platform/os/SystemLog.h"
#include "platform/os/SystemProgram.h"
#include "platform/runtime/StringUtil.h"
#include "server/AdminRights.h"
#include "server/ServerLog.h"
#include "server/ServiceProgram.h"
#include "server/StandbyResume.h"
#include "server/TesmarinMediaServer.h"

namespace tsm::server {

namespace {

// The check point of pending reports: 1 for the first after the program loaded.
std::atomic<unsigned long> s_CheckPoint{1};

// ExecStart= takes C-style quoting; '%' starts a specifier and '$' a variable.
std::string QuoteForUnit(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        // A quote or backslash gets a backslash before it, while '%' and '$' are doubled:
        // /opt/50%/a$b becomes "/opt/50%%/a$$b". The outer quotes keep a path with spaces one
        // word.
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        if (c == '$') quoted += '$';
        quoted += c;
    }
    return quoted + "\"";
}

// Writes the file under a temporary name and renames it into place, so a reader
// never sees half a unit or half a rule. False with errno set on failure.
bool WriteSystemFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    // The temporary file lies in the target's folder, so the rename stays within one file system.
    // O_TRUNC empties a leftover of an earlier run, and O_NOFOLLOW makes the open fail when the
    // name is a symbolic link.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    // A short write counts as a failure. The fchmod is needed because the umask cuts the mode
    // given to open (0077 would leave 0600) and a leftover file keeps its old mode. The fsync puts
    // the content on disk before the rename makes it visible.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // Kept now, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // With the file written, it was the rename that failed and errno is its own; otherwise the
        // value saved before close counts. It is set again after the unlink, which may change it
        // too.
        const int failure = written ? errno : error;
        ::unlink(temporary.c_str());
        errno = failure;
        return false;
    }
    return true;
}

// The service's own account, created (with a group of the same name) when missing.
bool EnsureServiceUser() {
    // An account that exists is taken as it is, so a repeated install does not run useradd again.
    if (::getpwnam(kServiceUser)) return true;
    std::string useradd = tsm::os::FindSystemProgram("useradd");
    if (useradd.empty()) useradd = "/usr/sbin/useradd";
    std::string output;
    int error = 0;
    // The home folder is only named, not created: it is the unit's StateDirectory, which systemd
    // creates when the service starts. The group made by --user-group is the one the unit and the
    // polkit rule name.
    const int status = tsm::os::ServiceControl::DefaultRunner()->Run(
        {useradd, "--system", "--user-group", "--home-dir", "/var/lib/tesmarin-media", "--no-create-home", "--shell",
         "/usr/sbin/nologin", kServiceUser},
        output, error);
    if (status != 0) {
        SERVER_LOG(SEVERE, "SvcInstall", "Cannot create the service user %s (%d)", kServiceUser,
                   status < 0 ? error : status);
        return false;
    }
    return true;
}

// A negative status means the error field tells what went wrong; otherwise the status is the code.
// Status -1 with error 2 gives 2, status 5 gives 5.
int OutcomeCode(const tsm::os::ServiceControl::Outcome& outcome) {
    return outcome.status < 0 ? outcome.error : outcome.status;
}

}  // namespace

ServiceFilePaths& GetServiceFilePaths() {
    // One object for the whole process, handed out by reference, so a changed path holds for later
    // calls of the verbs. The fields not named here keep their defaults from the struct.
    static ServiceFilePaths paths{.installedProgram = TSM_INSTALLED_PROGRAM};
    return paths;
}

std::string ServiceUnitText(const std::string& programPath) {
    std::string text;
    text += "[Unit]\n";
    text += "Description=Tesmarin Media Server works with your UPnP and DLNA devices.\n";
    text += "After=network-online.target\n";
    text += "Wants=network-online.target\n";
    text += "StartLimitIntervalSec=300\n";
    text += "StartLimitBurst=5\n";
    text += "\n[Service]\n";
    // With this type systemd counts the start as done when READY=1 arrives, which SvcSetStatus
    // sends for kRunning.
    text += "Type=notify\n";
    text += "ExecStart=" + QuoteForUnit(programPath) + "\n";
    text += std::string("User=") + kServiceUser + "\n";
    text += std::string("Group=") + kServiceUser + "\n";
    // The data folder /var/lib/tesmarin-media, shared with the desktop user through the group.
    text += "StateDirectory=tesmarin-media\n";
    // Works together with the UMask below: the group may enter and write the folder, and a file
    // created with 0666 ends up as 0660, open to the group and closed to others.
    text += "StateDirectoryMode=0770\n";
    text += "UMask=0007\n";
    text += "NoNewPrivileges=yes\n";
    // Makes the file system read-only for the service, apart from places such as its
    // StateDirectory; anything the server writes elsewhere needs an entry of its own in the unit.
    text += "ProtectSystem=strict\n";
    text += "ProtectHome=read-only\n";
    text += "PrivateTmp=yes\n";
    text += "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n";
    // File workers may be finishing a long subtitle extraction when the stop comes.
    text += "TimeoutStopSec=600\n";
    // A non-zero exit code brings a restart, a clean exit does not. StartLimitBurst and
    // StartLimitIntervalSec above end the attempts after 5 starts within 300 seconds.
    text += "Restart=on-failure\n";
    text += "\n[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

std::string PolkitRuleText() {
    // The placeholders are filled in the order group, unit, group. For any other unit, verb or
    // user the function returns nothing, which leaves the decision to the remaining polkit rules
    // and defaults.
    return tsm::str::Format(
        "// Members of the group \"%s\" may start, stop and restart the Tesmarin Media Server\n"
        "// service, and nothing else: its configuration stays with the administrator.\n"
        "polkit.addRule(function(action, subject) {\n"
        "    if (action.id == \"org.freedesktop.systemd1.manage-units\" &&\n"
        "        action.lookup(\"unit\") == \"%s\" &&\n"
        "        subject.isInGroup(\"%s\")) {\n"
        "        var verb = action.lookup(\"verb\");\n"
        "        if (verb == \"start\" || verb == \"stop\" || verb == \"restart\") {\n"
        "            return polkit.Result.YES;\n"
        "        }\n"
        "    }\n"
        "});\n",
        kServiceUser, kServiceUnit, kServiceUser);
}

bool SvcSetStatus(ServiceStatus status, unsigned long exitCode, unsigned long waitHintMs) {
    std::string report;
    switch (status) {
        case ServiceStatus::kStartPending:
            // fetch_add gives the value before the increase, so the first pending report says 1.
            // The hint is turned from milliseconds into microseconds, 30000 into 30000000, and is
            // widened first so that the product cannot overflow a 32-bit long.
            report = tsm::str::Format("STATUS=Start pending, check point %lu\nEXTEND_TIMEOUT_USEC=%llu",
                                      s_CheckPoint.fetch_add(1), static_cast<unsigned long long>(waitHintMs) * 1000);
            break;
        case ServiceStatus::kStopPending:
            report = tsm::str::Format("STOPPING=1\nSTATUS=Stop pending, check point %lu", s_CheckPoint.fetch_add(1));
            break;
        case ServiceStatus::kRunning:
            // Must follow a successful start, as systemd then lets units ordered after this one go
            // ahead.
            report = "READY=1\nSTATUS=Running";
            break;
        case ServiceStatus::kStopped:
            report = tsm::str::Format("STATUS=Stopped, exit code %lu", exitCode);
            break;
    }
    return tsm::os::NotifyServiceManager(report);
}

int SvcMain() {
    CTesmarinMediaServer& server = CTesmarinMediaServer::Instance();
    SvcSetStatus(ServiceStatus::kStartPending, 0, 30000);
    if (!server.Start()) {
        SvcSetStatus(ServiceStatus::kStopped, 0, 0);
        SvcLogError("SvcInit", 1);
        return 4;
    }
    // The server is already running here, so it has to be stopped before the return. The 2 in the
    // log tells this case from a failed Start, which logs 1.
    if (!server.GetStopEvent()) {
        server.Stop();
        SvcSetStatus(ServiceStatus::kStopped, 0, 0);
        SvcLogError("SvcInit", 2);
        return 4;
    }
    SvcSetStatus(ServiceStatus::kRunning, 0, 0);
    StandbyResume standby;
    // The event is only polled; the wait for a signal paces the loop. A stop set off elsewhere is
    // therefore noticed at the next pass.
    while (!server.GetStopEvent()->Wait(0)) {
        const int signal = tsm::os::WaitForStopSignal(250);
        if (standby.Resumed()) {
            SERVER_LOG(INFO, "SvcCtrlHandler", "Resumed from standby");
            server.ResumeFromStandby();
        }
        if (signal) {
            SERVER_LOG(INFO, "SvcCtrlHandler", "Request: 0x%X, 0x%X", static_cast<unsigned>(signal), 0u);
            // A signal does not leave the loop by itself: systemd is told first, then SignalStop
            // is called, and the loop condition decides.
            SvcSetStatus(ServiceStatus::kStopPending, 0, 0);
            server.SignalStop();
        }
    }
    server.Stop();
    SvcSetStatus(ServiceStatus::kStopped, 0, 0);
    return 0;
}

}  // namespace tsm::server

using namespace tsm::server;

void SvcLogEvent(const std::string& message, bool error) {
    tsm::os::SystemLog::Write(error ? tsm::os::SystemLog::Kind::kError : tsm::os::SystemLog::Kind::kInformation,
                              message);
}

void SvcLogError(const char* function, unsigned long code) {
    std::string message = tsm::str::Format("%s failed w/err 0x%08lx", function, code);
    // Cuts the end of the message, where the code stands. The text after the name takes 24
    // characters, so names of up to 235 keep their code whole.
    if (message.size() > 259) message.resize(259);
    SvcLogEvent(message, true);
}

void SvcLogInfo(const char* function, unsigned long code) {
    std::string message = tsm::str::Format("%s info 0x%08lx", function, code);
    if (message.size() > 259) message.resize(259);
    SvcLogEvent(message, false);
}

int SvcInstall() {
    const std::string program = ServiceProgramPath(tsm::os::GetProgramPath(), GetServiceFilePaths().installedProgram);
    if (program.empty()) {
        SERVER_LOG(SEVERE, "SvcInstall", "Cannot install service (%d)", ENOENT);
        SvcLogError("SvcInstall", 1);
        return 1;
    }
    if (!HasAdminRights("install")) {
        SERVER_LOG(SEVERE, "SvcInstall", "Service manager unavailable (%d)", EPERM);
        SvcLogError("SvcInstall", 2);
        return 1;
    }
    const bool user = EnsureServiceUser();
    // The account has to exist before this check, which answers false for an unknown one. Testing
    // user first keeps a failed creation from being logged as a program out of reach.
    if (user && !AccountCanExecute(kServiceUser, program)) {
        SERVER_LOG(SEVERE, "SvcInstall",
                   "The service user %s cannot run %s (a folder on its way is closed to it, as home folders are): "
                   "install the programs with \"cmake --install <build folder>\" and run \"TesmarinMediaServer "
                   "install\" of the installed copy",
                   kServiceUser, program.c_str());
        SvcLogError("SvcInstall", 1);
        return 1;
    }
    if (!user || !WriteSystemFile(GetServiceFilePaths().unitFile, ServiceUnitText(program))) {
        SERVER_LOG(SEVERE, "SvcInstall", "CreateService failed (%d)", errno);
        SvcLogError("SvcInstall", 3);
        return 1;
    }
    tsm::os::ServiceControl control;
    // systemd has to reread its units before it can enable the one just written.
    tsm::os::ServiceControl::Outcome outcome = control.DaemonReload();
    if (outcome.Ok()) outcome = control.Enable(kServiceUnit);
    if (!outcome.Ok()) {
        SERVER_LOG(SEVERE, "SvcInstall", "CreateService failed (%d)", OutcomeCode(outcome));
        SvcLogError("SvcInstall", 3);
        return 1;
    }
    SERVER_LOG(INFO, "SvcInstall", "Service installed successfully");
    return 0;
}

int SvcUninstall() {
    if (!HasAdminRights("uninstall")) {
        SERVER_LOG(SEVERE, "SvcUninstall", "Service manager unavailable (%d)", EPERM);
        SvcLogError("SvcUninstall", 1);
        return 1;
    }
    tsm::os::ServiceControl control;
    // Comes while the unit file still exists. The outcome is not looked at, so a unit that was not
    // enabled can still be removed; the unlink decides.
    control.Disable(kServiceUnit);
    if (::unlink(GetServiceFilePaths().unitFile.c_str()) != 0) {
        SERVER_LOG(SEVERE, "SvcUninstall", "OpenService failed (%d)", errno);
        SvcLogError("SvcUninstall", 2);
        control.DaemonReload();
        return 1;
    }
    const tsm::os::ServiceControl::Outcome outcome = control.DaemonReload();
    if (!outcome.Ok()) {
        SERVER_LOG(SEVERE, "SvcUninstall", "DeleteService failed (%d)", OutcomeCode(outcome));
        return 1;
    }
    SERVER_LOG(INFO, "SvcUninstall", "Service deleted successfully");
    return 0;
}

int SvcSetDACL() {
    if (!HasAdminRights("update")) return 1;
    std::printf("Account name: %s\n", kServiceUser);
    // No reload follows, because polkit watches its rules folders itself.
    if (!WriteSystemFile(GetServiceFilePaths().polkitRule, PolkitRuleText())) {
        std::printf("SetServiceObjectSecurity failed(%d)\n", errno);
        std::fflush(stdout);
        SvcLogError("SvcSetDACL", 10);
        return 1;
    }
    std::printf("Service DACL updated successfully\n");
    std::fflush(stdout);
    return 0;
}
