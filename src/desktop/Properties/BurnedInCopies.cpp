#include "desktop/Properties/BurnedInCopies.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Properties/TranscodedFileEraser.h"

int CBurnedInCopies::Delete(long long deviceID, const CTranscodedFileEraser& eraser) {
    CDB* db = CDB::GetDB(false);
    if (!db) return 0;
    std::list<std::unique_ptr<CDBForcedFile>> burnedIn;
    db->GetForcedFilesOfDevice(deviceID, burnedIn, true);
    // Without a folder setting there is nothing of ours to delete (an empty path
    // would walk the current directory).
    const std::string folder = CDBConfig::GetDB(false, false)->GetPathToTranscoding();
    for (const auto& forced : burnedIn) {
        db->DeleteForcedFilesOfFile(forced->FileID);
        if (folder.empty()) continue;
        std::vector<std::string> copies;
        CDBFuncs::FindTranscodedFiles(forced->FileID, folder, copies);
        for (const std::string& path : copies) eraser.Erase(path);
    }
    return static_cast<int>(burnedIn.size());
}
