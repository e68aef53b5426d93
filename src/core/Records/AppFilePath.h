#pragma once
// Full path of the running program. The server program stores it at start, before
// any database opens; the configuration database derives the program folder from it.

#include <string>

extern std::string s_AppFilePath;

// A copy of s_AppFilePath; when nothing was stored yet, the path the kernel reports
// for the running executable.
std::string GetAppFilePath();
