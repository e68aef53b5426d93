#pragma once
// Renderer definitions whose encoder reads its input in real time ("-re" before
// the input): a transcode then lasts as long as its film on any machine, long
// enough for a test to act while it runs.
#include <fstream>
#include <sstream>
#include <string>

namespace tsm::test {

// Copies the definitions file `source` to `target` with "-re" put before the
// "?INPATH" of the first command text `command` (which holds it); false when the
// source has no such text.
inline bool WriteRealTimeDefinitions(const std::string& source, const std::string& target, const std::string& command) {
    std::ifstream in(source);
    std::stringstream text;
    text << in.rdbuf();
    std::string definitions = text.str();
    const size_t at = definitions.find(command);
    const size_t input = command.find("?INPATH");
    if (at == std::string::npos || input == std::string::npos) return false;
    definitions.insert(at + input, "-re ");
    std::ofstream(target) << definitions;
    return true;
}

}  // namespace tsm::test
