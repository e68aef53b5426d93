#pragma once
// One entry of a network renderer's play list, with the library file it names.

#include <memory>

#include "core/Records/DBItemFile.h"

struct CDBRemotePlayerFile {
    long long FileID = 0;
    long long DeviceID = 0;
    int FileStatus = 0;
    int FileOrder = 0;
    std::unique_ptr<CDBItemFile> File;
};
