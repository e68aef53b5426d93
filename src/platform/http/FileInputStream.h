#pragma once
// A stream over a regular file that nobody is writing any more; it offers its
// descriptor for sendfile(). Growing files need a stream of their own that
// knows when the writer is done.

#include <string>

#include "platform/http/InputStream.h"

namespace tsm::http {

class FileInputStream : public InputStream {
public:
    FileInputStream() = default;
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

    // Refuses anything but a regular file (a FIFO would block the reader for good).
    int Open(const std::string& path);

    int Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) override;
    int Seek(long long offset) override;
    int Tell(long long& offset) override;
    int GetSize(long long& size) override;
    int GetAvailable(long long& available) override;
    int GetSendfileDescriptor() override { return m_Fd; }

private:
    int m_Fd = -1;
    long long m_Position = 0;
    long long m_Size = 0;
};

}  // namespace tsm::http
