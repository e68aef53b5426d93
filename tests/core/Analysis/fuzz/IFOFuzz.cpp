// Arbitrary bytes as a DVD folder's navigation files: the same data is read as a
// title set's IFO file and as the disc's video manager, and the titles are built
// from whatever it holds. Any read outside a table stops the sanitizers.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Analysis/DVD.h"
#include "core/Analysis/IFOBuilder.h"

namespace {

std::string s_Folder;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
}

bool IsEmptyFolder(const std::string& folder) {
    std::error_code error;
    return std::filesystem::is_empty(folder, error) && !error;
}

// Seeds for an empty corpus: built title sets, and the IFO files of the DVD
// folders the unit tests authored, when they exist.
void WriteSeeds(const std::string& corpus) {
    tsm::test::IFOBuilder ifo = tsm::test::SampleTitleSet();
    std::vector<uint8_t> bytes = ifo.Build();
    WriteFile(corpus + "/built-title-set", bytes.data(), bytes.size());
    ifo.identifier = "DVDVIDEO-VMG";
    bytes = ifo.Build();
    WriteFile(corpus + "/built-video-manager", bytes.data(), bytes.size());

    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(TSM_ANALYSIS_FIXTURES, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().extension() != ".IFO") continue;
        std::filesystem::copy_file(it->path(), corpus + "/authored-" + std::to_string(count++), error);
    }
}

void RemoveFolder() { std::filesystem::remove_all(s_Folder); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // A memory file system when there is one: the data is written twice per input.
    char folder[] = "/dev/shm/tsm-ifo-fuzz-XXXXXX";
    char fallback[] = "/tmp/tsm-ifo-fuzz-XXXXXX";
    const char* made = ::mkdtemp(folder);
    if (!made) made = ::mkdtemp(fallback);
    if (!made) std::abort();
    s_Folder = made;
    std::atexit(RemoveFolder);
    std::ofstream(s_Folder + "/vts_01_1.vob") << "x";
    for (int i = 1; i < *argc; ++i) {
        const std::string argument = (*argv)[i];
        if (argument.empty() || argument[0] == '-') continue;
        std::filesystem::create_directories(argument);
        if (IsEmptyFolder(argument)) WriteSeeds(argument);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFile(s_Folder + "/VTS_01_0.IFO", data, size);
    WriteFile(s_Folder + "/VIDEO_TS.IFO", data, size);
    CDVD::CDVD dvd;
    dvd.SetPath(s_Folder);
    dvd.ReadVideoManager();
    dvd.ReadTitleSets();
    CDVD::MainTitle main;
    dvd.GetMainTitle(main);
    return 0;
}
