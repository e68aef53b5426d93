#pragma once
// Extracts the subtitle streams of one video into the library, on a thread of its
// own that deletes itself; nothing waits for it.

#include <atomic>
#include <string>

#include "core/Library/Intake/DetachedThread.h"

class CThreadProcessSubtitlesEmbedded : public CDetachedThread {
public:
    CThreadProcessSubtitlesEmbedded(bool serverFlag, long long fileID, const std::string& mediaPath);
    ~CThreadProcessSubtitlesEmbedded() override;

    // 0 when the thread runs; otherwise the caller deletes the object.
    int Start();

protected:
    void Run() override;

private:
    const bool m_ServerFlag;
    const long long m_FileID;
    const std::string m_MediaPath;
    // Not handed to the extraction: one cut short would leave the file without the
    // streams it drops first. The program's stop waits for it instead.
    std::atomic<bool> m_Stop{false};
};
