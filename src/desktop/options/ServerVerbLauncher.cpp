/*
 * Starts the media server program with a verb as a detached process, through pkexec where the verb
 * needs administrator rights. A failed start is only logged.
 */
#include "desktop/options/ServerVerbLauncher.h"

#include <unistd.h>

#include <cerrno>

#include "desktop/App/DesktopLog.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/SpawnCommandRunner.h"

namespace tsm::options {
namespace {
constexpr const char* kSource = "Desktop";
}

bool VerbNeedsAdministrator(const std::string& verb) {
    return verb == "setrunauto" || verb == "setrunmanual" || verb == "update";
}

// The folder must end with its separator, since the program name is appended directly. For
// "update", a normal user gets pkexec, the program and the verb; root gets the last two.
std::vector<std::string> ServerVerbArgv(const std::string& programFolder, const std::string& verb, bool root) {
    std::vector<std::string> argv;
    if (!root && VerbNeedsAdministrator(verb)) argv.push_back("pkexec");
    argv.push_back(programFolder + "TesmarinMediaServer");
    argv.push_back(verb);
    return argv;
}

ServerVerbLauncher DetachedServerVerbLauncher() {
    return [](const std::string& verb) {
        const std::string folder = tsm::os::GetProgramFolder();
        // An unknown program folder becomes ENOENT, and nothing is started.
        const int error = folder.empty()
                              ? ENOENT
                              : tsm::os::SpawnCommandRunner::StartDetached(ServerVerbArgv(folder, verb, ::geteuid() == 0));
        if (error != 0) DESKTOP_LOG(SEVERE, kSource, "CPPOptionsServer::OnOK", "Execution error: %ld", static_cast<long>(error));
    };
}

}  // namespace tsm::options
