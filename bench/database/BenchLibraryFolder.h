#pragma once
// The folder a benchmark's library is made in: TSM_BENCH_LIBRARY when set (the library
// is kept there, and a later run finds it again), else a fresh temporary folder.

#include <stdlib.h>

#include <filesystem>
#include <string>

// The folder, ending with '/'; `keep` tells whether it was named by the user.
inline std::string BenchLibraryFolder(const std::string& name, bool& keep) {
    const char* kept = getenv("TSM_BENCH_LIBRARY");
    keep = kept && *kept;
    if (keep) {
        std::filesystem::create_directories(kept);
        return std::string(kept) + "/";
    }
    std::string pattern = "/tmp/tsmbench-" + name + "-XXXXXX";
    return std::string(mkdtemp(pattern.data())) + "/";
}
