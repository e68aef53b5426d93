#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/LibraryPageOut.h"

namespace {

struct Mapping {
    uintptr_t start = 0, end = 0;
    bool readable = false;
    long privateKiB = 0;  // resident and mapped by this process alone
};

// The mappings of a file named `name` (its path ends so), from /proc/self/smaps.
std::vector<Mapping> MappingsOf(const std::string& name) {
    std::vector<Mapping> found;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool current = false;
    while (std::getline(smaps, line)) {
        unsigned long start = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) == 3) {
            const size_t slash = line.rfind('/');
            current = slash != std::string::npos && line.substr(slash + 1) == name;
            if (current) found.push_back({start, end, permissions[0] == 'r', 0});
        } else if (current && (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)) {
            found.back().privateKiB += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return found;
}

long PrivateKiB(const std::vector<Mapping>& mappings) {
    long sum = 0;
    for (const Mapping& mapping : mappings) sum += mapping.privateKiB;
    return sum;
}

// Reads every readable page (which makes it resident); the sum of the bytes.
uint64_t ReadAll(const std::vector<Mapping>& mappings) {
    uint64_t sum = 0;
    for (const Mapping& mapping : mappings)
        if (mapping.readable)
            for (uintptr_t at = mapping.start; at < mapping.end; ++at) sum += *reinterpret_cast<volatile uint8_t*>(at);
    return sum;
}

// A library this test does not link: the page out takes the pages only this process
// maps, and what is read afterwards is what was read before.
TEST(LibraryPageOutTest, ALibraryOpenedLaterGivesBackItsPagesAndReadsTheSameAfterwards) {
    const std::pair<const char*, const char*> candidates[] = {{"libavutil.so.57", "av_version_info"},
                                                              {"libsqlite3.so.0", "sqlite3_libversion"},
                                                              {"libz.so.1", "zlibVersion"}};
    std::string file;
    for (const auto& [soname, symbol] : candidates) {
        if (void* linked = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD)) {
            ::dlclose(linked);
            continue;
        }
        void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);  // kept open: its pages are read below
        Dl_info info{};
        void* address = library ? ::dlsym(library, symbol) : nullptr;
        if (address && ::dladdr(address, &info) && info.dli_fname) {
            // The soname is a link; the map names the file it leads to.
            const std::string path = std::filesystem::canonical(info.dli_fname).string();
            file = path.substr(path.rfind('/') + 1);
            break;
        }
    }
    if (file.empty()) GTEST_SKIP() << "no library at hand that the test does not link already";

    std::vector<Mapping> mappings = MappingsOf(file);
    ASSERT_FALSE(mappings.empty());
    const uint64_t sum = ReadAll(mappings);
    const long resident = PrivateKiB(MappingsOf(file));
    // Pages other processes map too are theirs as well, and stay.
    if (resident < 16) GTEST_SKIP() << file << " is mapped by other processes";

    tsm::os::PageOutLibrariesLoadedLater();
    const long left = PrivateKiB(MappingsOf(file));
    // What the loader wrote (relocations, data) stays; the pages read from the file go.
    EXPECT_LT(left, resident / 2) << "of " << resident << " KiB";
    EXPECT_EQ(ReadAll(MappingsOf(file)), sum);
}

}  // namespace
