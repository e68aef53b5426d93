// Arbitrary bytes as a package found beside a film: both entries are looked for,
// so every local header, size and compression method the bytes claim is followed.
// Any read outside the data or an inflate past the cap stops the sanitizers.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Database/Records/DBFuncsZip.h"

namespace {

std::string s_Folder;

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(s_Folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/dev/shm/tsm-zip-fuzz-XXXXXX";
    char fallback[] = "/tmp/tsm-zip-fuzz-XXXXXX";
    const char* made = ::mkdtemp(folder);
    if (!made) made = ::mkdtemp(fallback);
    if (!made) std::abort();
    s_Folder = made;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string package = s_Folder + "/film.tgmd";
    std::ofstream(package, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    std::ostringstream cover;
    CDBFuncsZip::ReadZipEntry(package, "COVER", cover, 1024 * 1024);
    CDBFuncsZip::ReadZipNFO(package);
    return 0;
}
