#pragma once
// Sends the server program one verb, detached, without waiting. The verbs that
// change the system's service set-up need an administrator: a desktop program
// that is not root sends them through pkexec, which asks for the password.
#include <functional>
#include <string>
#include <vector>

namespace tsm::options {

// Sends one verb ("setrunauto", "setrunmanual", "update", "stop").
using ServerVerbLauncher = std::function<void(const std::string& verb)>;

bool VerbNeedsAdministrator(const std::string& verb);
// The command line of a verb: the server program in `programFolder` (ending in
// "/"), behind pkexec when the verb needs an administrator and `root` is false.
std::vector<std::string> ServerVerbArgv(const std::string& programFolder, const std::string& verb, bool root);
// Starts the server program of the application object's program folder (without
// one, the desktop program's own folder): 0, or the start's error.
int SendServerVerb(const std::string& verb);
// SendServerVerb with a failed start logged only.
ServerVerbLauncher DetachedServerVerbLauncher();

}  // namespace tsm::options
