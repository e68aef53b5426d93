/*
 * Picks the program path anew on every call, so a path stored later takes effect at once.
 */
#include "core/Records/AppFilePath.h"

#include "platform/os/ProgramPath.h"

std::string s_AppFilePath;

std::string GetAppFilePath() { return s_AppFilePath.empty() ? tsm::os::GetProgramPath() : s_AppFilePath; }
