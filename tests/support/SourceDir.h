#pragma once
// The source tree, for fixtures: TSM_SOURCE_DIR when set (CTest sets it), else the
// tree the test program was built from.

#include <cstdlib>
#include <string>

namespace tsm::test {

inline std::string SourceDir() {
    const char* dir = std::getenv("TSM_SOURCE_DIR");
    return dir && *dir ? dir : TSM_SOURCE_DIR_DEFAULT;
}

// A file of tests/fixtures.
inline std::string FixturePath(const std::string& name) { return SourceDir() + "/tests/fixtures/" + name; }

}  // namespace tsm::test
