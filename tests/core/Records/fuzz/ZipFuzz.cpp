// Arbitrary bytes as a package found beside a film: both entries are looked for,
// so every local header, size and compression method the bytes claim is followed.
// Any read outside the data or an inflate past the cap stops the sanitizers.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Records/DBFuncsZip.h"
#include "support/FuzzScratchFolder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tsm::test::FuzzScratchFolder("zip");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string package = tsm::test::FuzzScratchFolder("zip") + "/film.tgmd";
    std::ofstream(package, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    std::ostringstream cover;
    CDBFuncsZip::ReadZipEntry(package, "COVER", cover, 1024 * 1024);
    CDBFuncsZip::ReadZipNFO(package);
    return 0;
}
