// Removing a file from the library with everything that names it, and its
// transcoded copies on disk.
#include <unistd.h>

#include <cerrno>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBLog.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Tick.h"

namespace {

// Transcoding statuses of a transcode that writes, or will write, its output.
bool WritesOutput(int status) { return status != 5 && status != 6 && status != 7; }

bool Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace

CDB::CopyDeleteRetries& CDB::TranscodedCopyRetries() {
    static CopyDeleteRetries retries;
    return retries;
}

void CDB::DeleteFileFromDB(long long fileID) {
    // The triggers take the file's links, streams, metadata links and per-device rows along.
    Execute("DELETE FROM Files WHERE ID=?1", {fileID});
    DeleteForcedFilesOfFile(fileID);
    DeleteRemotePlayerFiles(fileID, 0);

    const std::string folder = CDBConfig::GetDB(m_Server, false)->GetPathToTranscoding();
    if (folder.empty()) return;
    std::vector<std::string> copies;
    CDBFuncs::FindTranscodedFiles(fileID, folder, copies);
    if (copies.empty()) return;

    // Linux deletes a file that is still open: an encoder writing a copy would go on
    // filling the disk through the deleted name. Its transcode is cancelled first
    // (the transcoding thread stops the encoder).
    CDBHelper* helper = CDBHelper::GetDB(m_Server);
    for (const std::string& path : copies) {
        const long long transcodingID = helper->GetTranscodingID(path);
        if (transcodingID <= 0) continue;
        std::unique_ptr<CDBTranscoding> transcoding;
        helper->GetTranscoding(transcodingID, transcoding);
        if (transcoding && WritesOutput(transcoding->Status)) helper->SetTranscodingStatus(transcodingID, 6);
    }

    const CopyDeleteRetries retries = TranscodedCopyRetries();
    for (const std::string& path : copies) {
        bool deleted = Remove(path);
        DB_LOG(INFO, "CDB::DeleteFileFromDB", "Deleting transcoded file (%d): %s", deleted ? 1 : 0, path.c_str());
        for (int tries = 0; !deleted; ++tries) {
            tsm::SleepMs(retries.pauseMs);
            if (tries >= retries.retries) {
                DB_LOG(SEVERE, "CDB::DeleteFileFromDB", "Unable to delete transcoded file: %s", path.c_str());
                break;
            }
            DB_LOG(INFO, "CDB::DeleteFileFromDB", "Deleting transcoded file: %s", path.c_str());
            deleted = Remove(path);
        }
    }
}
