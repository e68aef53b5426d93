#pragma once
// A fuzz target's private folder for the files it writes its inputs to: made
// once, in memory where possible, and removed when the fuzzer exits.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tsm::test {

inline std::string& FuzzScratchPath() {
    static std::string path;
    return path;
}

inline const std::string& FuzzScratchFolder(const std::string& name) {
    std::string& path = FuzzScratchPath();
    if (!path.empty()) return path;
    std::string folder = "/dev/shm/tsm-" + name + "-fuzz-XXXXXX";
    std::string fallback = "/tmp/tsm-" + name + "-fuzz-XXXXXX";
    const char* made = ::mkdtemp(folder.data());
    if (!made) made = ::mkdtemp(fallback.data());
    if (!made) std::abort();
    path = made;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(FuzzScratchPath(), ignored);
    });
    return path;
}

}  // namespace tsm::test
