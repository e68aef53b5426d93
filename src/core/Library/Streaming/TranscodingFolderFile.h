#pragma once
// One file of the transcoding folder as the last scan found it.

#include <chrono>
#include <string>

class CTranscodingFolderFile {
public:
    std::string Path;
    // The epoch when the file's details could not be read: such a file counts as the oldest.
    std::chrono::system_clock::time_point Modified;
    long long Size = 0;
};
