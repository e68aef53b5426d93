#pragma once
// Holds one output path for the calling thread: a second thread of the process
// that asks for the same path waits until the first lets go. It keeps two
// requests for one rendition from both finding no Transcoding row and both
// starting an encoder; other programs are kept out by the row itself.

#include <string>

class CTranscodeOutputLock {
public:
    explicit CTranscodeOutputLock(std::string path);
    ~CTranscodeOutputLock() { Unlock(); }
    CTranscodeOutputLock(const CTranscodeOutputLock&) = delete;
    CTranscodeOutputLock& operator=(const CTranscodeOutputLock&) = delete;

    // Lets go before the end of the scope (a second call does nothing).
    void Unlock();

private:
    std::string m_Path;
    bool m_Held = false;
};
