// The options sheet's folder-size label over a large transcoding folder: the walk
// the label runs each time the Transcoding page is shown, on a generated folder of
// N files in nested subfolders (a few thumbnails and links among them). The first
// walk reads a cold directory cache only as far as the kernel dropped it; the
// figure is the slowest of five walks, against the 300 ms target.
//   bench_desktop_transcoding_folder [--files N] [--smoke]   (default 20000 files)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/Options/TranscodingFolderWalk.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    int files = 20000;
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) files = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
    }
    char pattern[] = "/tmp/tsm-bench-transcoding-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    long long expected = 0;
    for (int i = 0; i < files; ++i) {
        const fs::path folder = root / ("d" + std::to_string(i % 50)) / ("e" + std::to_string(i % 7));
        if (i < 350) fs::create_directories(folder);
        const bool thumbnail = i % 10 == 0;
        std::ofstream(folder / (std::to_string(i) + (thumbnail ? "-0.tsmt" : "-1.mkv"))) << std::string(i % 64, 'x');
        expected += i % 64;
    }
    fs::create_directory_symlink("/usr", root / "linked");

    double slowest = 0;
    long long size = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        size = CTranscodingFolderWalk::Walk(root.string(), nullptr, false);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, ms);
    }
    fs::remove_all(root);
    std::printf("folder size label, %d files: %.1f ms (target 300 ms)%s\n", files, slowest,
                size == expected ? "" : " WRONG SIZE");
    if (size != expected) return 1;
    return smoke || slowest <= 300 ? 0 : 2;
}
