#pragma once
// Where the system's administration tools lie. They are looked up in the fixed
// system folders only, never on PATH, so a folder a user controls cannot put
// another program in their place.

#include <string>

namespace tsm::os {

// The first executable "<folder>/<name>" of /usr/sbin, /usr/bin, /sbin and /bin;
// "" when there is none.
std::string FindSystemProgram(const std::string& name);

}  // namespace tsm::os
