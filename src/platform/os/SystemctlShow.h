#pragma once
// The "Key=Value" lines that "systemctl show" prints, as a map.

#include <map>
#include <string>

namespace tsm::os {

std::map<std::string, std::string> ParseSystemctlShow(const std::string& output);

}  // namespace tsm::os
