/*
 * Cuts the text into lines and splits each at its first equals sign.
 */
#include "platform/os/SystemctlShow.h"

#include "platform/runtime/StringUtil.h"

namespace tsm::os {

std::map<std::string, std::string> ParseSystemctlShow(const std::string& output) {
    std::map<std::string, std::string> values;
    for (std::string& line : tsm::str::Split(output, '\n')) {
        tsm::str::TrimRight(line);
        // "A=B=C" gives the key A and the value "B=C".
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // A repeated key keeps its last value.
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

}  // namespace tsm::os
