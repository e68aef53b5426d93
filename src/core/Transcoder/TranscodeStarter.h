#pragma once
// How a transcode that must run at once is handed to the thread that runs it.
// Each program registers its transcoders thread (CThreadTranscoders) as the
// starter when it starts; the rendition code only ever talks to the starter, so
// tests can put one of their own in its place.

#include <memory>
#include <string>
#include <vector>

#include "core/Records/DBQueueRecords.h"

class CThreadTranscoders;

// Everything a transcode thread is made from.
struct CTranscodeStart {
    bool Server = false;
    std::vector<std::string> CommandLine;  // argv of the encoder
    long long TranscodingID = 0;           // its Transcoding row
    CThreadTranscoders* Transcoders = nullptr;
    CDBForcedFile Settings;
    std::string SubtitleFile;  // a rendered subtitle's temporary file, deleted when the transcode ends
};

class CTranscodeStarter {
public:
    virtual ~CTranscodeStarter() = default;
    // Starts the transcode on a thread of its own and returns at once.
    virtual void Start(CTranscodeStart start) = 0;

    // The starter of this process; null until one is registered.
    static std::shared_ptr<CTranscodeStarter> Get();
    // Registers (or with null removes) the starter of this process.
    static void Set(std::shared_ptr<CTranscodeStarter> starter);
};
