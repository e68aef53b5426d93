#pragma once
// The body of a media response read from a file on disk. A rendition (kinds 40,
// 41, 42) may still be growing while its encoder writes it: at its current end
// the stream waits briefly for more bytes and otherwise answers "no data yet" (0
// bytes, success) for as long as a Transcoding row names the file as its output;
// once the row is gone it delivers what is left and ends, with a failure when the
// rendition was deleted (its encoder failed or was stopped). Every read refreshes
// the file's Streaming row and keeps the machine awake.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/Library/Streaming/StreamingRowWriter.h"
#include "platform/http/InputStream.h"
#include "platform/os/SleepInhibitor.h"

class CDBGrowingBufferStream : public tsm::http::InputStream {
public:
    // `kind` is the served file's kind code; `streamingID` its Streaming row, 0 for none.
    CDBGrowingBufferStream(const std::string& path, int kind, long long streamingID);
    ~CDBGrowingBufferStream() override;
    CDBGrowingBufferStream(const CDBGrowingBufferStream&) = delete;
    CDBGrowingBufferStream& operator=(const CDBGrowingBufferStream&) = delete;

    int Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) override;
    // A position beyond the end is accepted: the next read ends the stream.
    int Seek(long long offset) override;
    int Tell(long long& offset) override;
    int GetSize(long long& size) override;
    int GetAvailable(long long& available) override;
    // A library file as it is lies still: its bytes may go out with sendfile(),
    // and the sender's Seek calls then carry the progress into the Streaming row.
    int GetSendfileDescriptor() override;

    // The size measured at opening; for a rendition, measured anew at every call.
    long long GetCurrentSize();

    // When 0 or more, replaces the longest wait for new bytes at the end of a
    // growing rendition (250 ms) before the Transcoding row is asked; for tests.
    static std::atomic<int> s_GrowthWaitMs;

private:
    bool IsRendition() const;
    // The bytes read at the position (moved past them), or -1 on a read error.
    long long ReadAt(void* buffer, std::size_t count);
    // The file was deleted since it was opened.
    bool IsRemoved() const;
    // Waits until the file holds bytes past the read position; false when none came in time.
    bool WaitForGrowth();

    std::recursive_mutex m_Lock;
    const std::string m_Path;
    const int m_Kind;
    int m_Fd = -1;
    long long m_Size = 0;
    long long m_Position = 0;
    int m_Watch = -1;  // inotify on the file, made at the first wait at a growing end
    bool m_WatchFailed = false;
    bool m_Finished = false;  // the rendition's Transcoding row was found gone
    CStreamingRowWriter m_Row;
    std::unique_ptr<tsm::os::SleepInhibitor::Lease> m_Awake;  // taken at the first read
};
