#pragma once
// A file's whole content, byte for byte ("" when it cannot be read): what tests
// compare a written file with.

#include <string>

namespace tsm::test {
std::string ReadFile(const std::string& path);
}  // namespace tsm::test
