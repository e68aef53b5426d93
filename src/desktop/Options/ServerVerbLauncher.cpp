/*
 * Starts the server program with a single verb, through pkexec when the verb needs administrator
 * rights and the process is not root. The launcher wraps SendServerVerb in a callable that logs a
 * failure and returns nothing, so its callers cannot tell whether the start worked.
 */
#include "desktop/Options/ServerVerbLauncher.h"

#include <unistd.h>

#include <cerrno>

#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/DesktopLog.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/SpawnCommandRunner.h"

namespace tsm::options {
namespace {
constexpr const char* kServerVerbLauncherSource = "Desktop";
}  // namespace

bool VerbNeedsAdministrator(const std::string& verb) {
    return verb == "setrunauto" || verb == "setrunmanual" || verb == "update";
}

// The folder is joined to the program name as it stands, so it must end with a slash. For
// setrunauto without root the result is pkexec, the program's path, setrunauto.
std::vector<std::string> ServerVerbArgv(const std::string& programFolder, const std::string& verb, bool root) {
    std::vector<std::string> argv;
    if (!root && VerbNeedsAdministrator(verb)) argv.push_back("pkexec");
    argv.push_back(programFolder + "TesmarinMediaServer");
    argv.push_back(verb);
    return argv;
}

// Returns 0 or an error number; an empty folder gives ENOENT before anything is started.
int SendServerVerb(const std::string& verb) {
    const CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
    const std::string folder = app ? app->ProgramFolder() : tsm::os::GetProgramFolder();
    if (folder.empty()) return ENOENT;
    return tsm::os::SpawnCommandRunner::StartDetached(ServerVerbArgv(folder, verb, ::geteuid() == 0));
}

ServerVerbLauncher DetachedServerVerbLauncher() {
    return [](const std::string& verb) {
        if (const int error = SendServerVerb(verb))
            DESKTOP_LOG(SEVERE, kServerVerbLauncherSource, "CPPOptionsServer::OnOK", "Execution error: %ld",
                        static_cast<long>(error));
    };
}

}  // namespace tsm::options
