#pragma once
// Starts a transcode whose Transcoding row is written: the transcode threads
// live above this folder and register the starter the program uses.

#include <string>
#include <vector>

#include "core/Database/Records/DBQueueRecords.h"

class CTranscodeStarter {
public:
    virtual ~CTranscodeStarter() = default;

    // Runs the encoder with `arguments` for the row `transcodingID`; the row's
    // Status says whether it waits in the queue or runs at once.
    virtual void Start(bool server, std::vector<std::string> arguments, long long transcodingID,
                       CDBForcedFile settings) = 0;

    // The process's starter; null before one is registered (nothing is started then).
    static CTranscodeStarter* Get() { return s_Starter; }
    static void Set(CTranscodeStarter* starter) { s_Starter = starter; }

private:
    static inline CTranscodeStarter* s_Starter = nullptr;
};
