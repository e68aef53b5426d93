#pragma once
// One entry of a network renderer's play list, with the library file it names.

#include <memory>

#include "core/Records/DBItemFile.h"

struct CDBRemotePlayerFile {
    // FileStatus: at most one entry of a renderer plays at a time. An entry marked
    // kFailed shows in red; the player itself never marks one.
    static constexpr int kWaiting = 0, kPlaying = 2, kFailed = 3;

    long long FileID = 0;
    long long DeviceID = 0;
    int FileStatus = 0;
    int FileOrder = 0;
    std::unique_ptr<CDBItemFile> File;
};
