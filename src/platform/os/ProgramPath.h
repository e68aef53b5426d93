#pragma once
// Where the running program lies, from the kernel's link /proc/self/exe.

#include <string>

namespace tsm::os {

// The absolute path of the program file; "" when /proc is not mounted.
std::string GetProgramPath();
// Its folder, ending with '/'; "" when the path is unknown.
std::string GetProgramFolder();

}  // namespace tsm::os
