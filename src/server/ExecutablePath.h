#pragma once
// The program path as the program was started (argument 0), kept for the verbs
// that name the program's own files.

#include <string>

void SetExecutablePath(const std::string& path);
std::string GetExecutablePath();
