// Arbitrary bytes as the device file: every section, entry, value syntax and
// codec reference the bytes claim is read, and a few lookups run on what loaded.
// The databases the model's lifetime touches are stood in for below.
#include <cstdint>
#include <fstream>
#include <string>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "platform/os/ProgramPath.h"
#include "platform/runtime/Log.h"
#include "support/FuzzScratchFolder.h"

// Loading reads no database; only the destructor releases the thread's connections.
std::string CDBConfig::GetDBPath() { return "/nonexistent/"; }
void CDBConfig::ReleaseDB(bool) {}
void CDB::ReleaseDB(bool) {}
std::string tsm::os::GetProgramFolder() { return "/nonexistent/"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tsm::test::FuzzScratchFolder("devices");
    tsm::log::LogManager::Instance().SetEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = tsm::test::FuzzScratchFolder("devices") + "/TesmarinDevices.tsmx";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CDevices devices(false, path);
    for (const auto& device : devices.GetDevices()) {
        devices.GetDeviceDefinition(device->ID);
        for (const auto& format : device->VideoFormats) CDevices::GetMime(format->format);
    }
    devices.GetDeviceUAXAVServer("DLNADOC/1.50 SEC_HHP_[TV] UE65JU7000/1.0", "av=5.0; mn=\"BRAVIA\"", "");
    devices.GetDeviceModelName("Samsung DTV DMR", "Kodi");
    devices.GetTranscoder("");
    return 0;
}
