#pragma once
// The file-processing thread as the library database sees it: a queue that takes
// new folders to scan and new files to analyse. The thread lives with the library
// scanning, above the databases, and implements this.

#include <string>

class CDBUpdateFolderSettings;

class CDBFileQueue {
public:
    virtual ~CDBFileQueue() = default;

    // Queues a folder for scanning (the thread moves it into the helper database).
    virtual void AddFolder(long long folderID, const std::string& path, int fileCount, long long parentID,
                           int actionType) = 0;
    // Queues a library file for analysis: a new one without, a known one with the
    // maintenance flag. A queue that only takes folders ignores it.
    virtual void AddItem(long long /*fileID*/, const std::string& /*path*/, int /*type*/, int /*subtype*/,
                         long long /*duration*/, bool /*maintain*/, const CDBUpdateFolderSettings& /*settings*/) {}
};
