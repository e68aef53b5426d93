#pragma once
// One file being sent to one device (a Streaming row), as the media server, the
// streams and the streaming-status threads of both programs see it. Processing is
// the one column not carried: only the status threads' protocol writes it.

#include <string>

#include "platform/runtime/OleDateTime.h"

class CDBStreaming {
public:
    long long ID = 0;
    long long FileID = 0;
    long long DeviceID = 0;
    std::string FilePath;
    std::string FileTitle;
    int FileType = 0;
    int FileSubtype = 0;
    long long FileDuration = 0;
    long long CurrentByte = 0;
    long long TotalBytes = 0;  // 0 for a live feed
    int Origin = 0;
    tsm::OleDateTime StartTime;
    tsm::OleDateTime LastSent;
    bool Visible = true;
    bool PlayCountSet = false;
    long long TranscodingID = 0;  // 0: the file is sent as it is
    int StatusSeconds = 5;
};
