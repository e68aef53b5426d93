#pragma once
// The file-processing thread as the library database sees it: a queue that takes
// new folders to scan. The thread itself lives with the library scanning.

#include <string>

class CThreadProcessFiles {
public:
    virtual ~CThreadProcessFiles() = default;

    // Queues a folder for scanning (the thread moves it into the helper database).
    virtual void AddFolder(long long folderID, const std::string& path, int fileCount, long long parentID,
                           int actionType) = 0;
};
