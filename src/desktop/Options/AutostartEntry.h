#pragma once
// The user's start-up list entry of the desktop program: a desktop entry in
// $XDG_CONFIG_HOME/autostart (~/.config when unset) whose Exec line names the
// program by the desktop-entry quoting rules, so any path starts it.
#include <string>

namespace tsm::options {

std::string AutostartFilePath();
// The Exec value that runs `program` (its path as one argument, quoted and escaped).
std::string AutostartExecValue(const std::string& program);
bool AutostartExists();
// Writes the entry naming `program`, or deletes it; failures are passed over.
void WriteAutostart(const std::string& program);
void RemoveAutostart();

}  // namespace tsm::options
