/*
 * Reads the stored devices and turns them into drop-down entries shared by the transcode dialogs.
 * ReadDevices supplies records with definitions attached, Entries builds the texts from them, and
 * Preselected finds an id in the finished list. The device entries follow one prompt entry, so
 * callers treat index 0 as no device.
 */
#include "desktop/Transcode/TranscodeDeviceEntries.h"

#include <strings.h>

#include "core/Database/Config/DBConfig.h"
#include "core/Devices/Device.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/OutsideName.h"

namespace {
constexpr unsigned kSelectDevice = 444;
}

std::vector<std::unique_ptr<CDBDevice>> CTranscodeDeviceEntries::ReadDevices(const CDevices* definitions) {
    std::vector<std::unique_ptr<CDBDevice>> devices;
    if (CDBConfig* config = CDBConfig::GetDB(false, false)) config->GetDevices(devices);
    // Records that already have a definition keep it; the others get theirs by the definition id
    // stored in the row.
    if (definitions)
        for (auto& device : devices)
            if (!device->GetDefinition())
                device->SetDefinition(definitions->GetDeviceDefinition(device->DeviceDefinition));
    return devices;
}

std::vector<CTranscodeListEntry> CTranscodeDeviceEntries::Entries(
    const std::vector<std::unique_ptr<CDBDevice>>& devices) {
    std::vector<CTranscodeListEntry> entries{{CMsg(kSelectDevice).Text(), {}, 0}};
    for (const auto& device : devices) {
        const std::string display = device->GetDefinition() ? device->GetDefinition()->DisplayName : std::string();
        const std::string& friendly = device->DeviceFriendlyName;
        // With the display name "TV", a friendly name of "tv" or none gives just "TV", while "Den"
        // is shown with "(TV)" after it.
        const std::string name = friendly.empty() || ::strcasecmp(friendly.c_str(), display.c_str()) == 0
                                     ? display
                                     : COutsideName::Caption(friendly) + " (" + display + ")";
        entries.push_back({name + ": " + device->IPAddress, {}, device->ID});
    }
    return entries;
}

int CTranscodeDeviceEntries::Preselected(const std::vector<CTranscodeListEntry>& entries, long long id) {
    // Starts at 1 to skip the prompt, whose data is 0; an unknown id falls back to that prompt.
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].data == id) return static_cast<int>(i);
    return 0;
}
