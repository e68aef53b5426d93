#include "core/Library/Companions/AutoTranscodes.h"

#include <memory>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/DBFuncsTranscode.h"
#include "core/Transcoder/Transcoder.h"

void CAutoTranscodes::Start(bool serverFlag, long long itemID, CThreadTranscoders* transcoders, CDevices* devices) {
    if (!devices) return;
    CDBConfig* config = CDBConfig::GetDB(serverFlag, false);
    CDB* db = CDB::GetDB(serverFlag);
    if (!config || !db) return;
    std::vector<std::unique_ptr<CDBDevice>> automatic;
    config->GetAutoTranscodeDevices(automatic);
    if (automatic.empty()) return;
    std::unique_ptr<CDBItemFile> file;
    if (!db->GetItemFile(itemID, file) || !file) return;
    CTranscoder transcoder(serverFlag, transcoders);
    for (const auto& device : automatic) {
        if (!device->GetDefinition()) device->SetDefinition(devices->GetDeviceDefinition(device->DeviceDefinition));
        // A request of its own per device: the format search writes its choices
        // into the request, and no device may inherit those of the one before.
        // The native check is the transcode's own first step.
        CDBForcedFile request;
        request.FileID = itemID;
        request.DeviceID = device->ID;
        CDBFuncsTranscode::TranscodeItemFile(*file, *device, request, transcoder, *devices);
    }
}
