/*
 * Drains a file's stream into a string; an unopened stream ends at once, giving "".
 */
#include "support/FileText.h"

#include <fstream>
#include <iterator>

namespace tsm::test {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tsm::test
