#pragma once
// The library rows the remote playback tests read: the queue entry's status of a
// file on a renderer, and the ids of the library's files in path order.
#include <list>
#include <memory>
#include <vector>

#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBRemotePlayerFile.h"

namespace tsm::test {

// The FileStatus of the file's entry in the renderer's queue; -1 without one.
inline int QueueEntryStatus(long long fileID, long long deviceID) {
    std::list<std::unique_ptr<CDBRemotePlayerFile>> entries;
    CDB::GetDB(false)->GetRemotePlayerFiles(deviceID, entries);
    for (const auto& entry : entries)
        if (entry->FileID == fileID) return entry->FileStatus;
    return -1;
}

inline std::vector<long long> LibraryFileIds() {
    std::vector<long long> ids;
    tsm::db::Statement rows(CDB::GetDB(false)->GetConnection(), "SELECT ID FROM Files ORDER BY Path");
    while (rows.StepRow()) ids.push_back(rows.Int64(0));
    return ids;
}

}  // namespace tsm::test
