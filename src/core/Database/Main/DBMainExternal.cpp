// Companion files of library files (ExternalFilesToFiles): subtitle files, the
// metadata file beside a video and the index file of a DVD title. Their paths
// compare exactly, as every path does on Linux.
#include "core/Database/Main/DB.h"

void CDB::AddExternalFile(long long fileID, int type, const std::string& path) {
    tsm::db::Statement insert = Query("INSERT INTO ExternalFilesToFiles VALUES(?1, ?2, ?3)");
    insert.BindText(1, path).BindInt(2, type).BindInt64(3, fileID).Step();
}

void CDB::GetExternalFile(long long fileID, int type, std::string& path) {
    tsm::db::Statement read =
        Query("SELECT ExternalPath FROM ExternalFilesToFiles WHERE FileID=?1 AND ExternalType=?2");
    if (read.BindInt64(1, fileID).BindInt(2, type).StepRow()) path = read.Text(0);
}

int CDB::GetExternalFiles(long long fileID, std::list<std::unique_ptr<CDBExternalFile>>& files) {
    tsm::db::Statement read = Query("SELECT * FROM ExternalFilesToFiles WHERE FileID=?1");
    read.BindInt64(1, fileID);
    while (read.StepRow()) {
        auto file = std::make_unique<CDBExternalFile>();
        file->ExternalPath = read.Text(0);
        file->ExternalType = read.Int(1);
        files.push_back(std::move(file));
    }
    return static_cast<int>(files.size());
}

void CDB::DeleteExternalFile(long long fileID, const std::string& path) {
    tsm::db::Statement remove = Query("DELETE FROM ExternalFilesToFiles WHERE FileID=?1 AND ExternalPath=?2");
    remove.BindInt64(1, fileID).BindText(2, path).Step();
}

void CDB::DeleteExternalFilesByPrefix(long long fileID, const std::string& prefix) {
    // An exact prefix: LIKE would fold case and read % and _ in a file name as wildcards.
    tsm::db::Statement remove =
        Query("DELETE FROM ExternalFilesToFiles WHERE FileID=?1 AND substr(ExternalPath, 1, length(?2))=?2");
    remove.BindInt64(1, fileID).BindText(2, prefix).Step();
}
