/*
 * An InputStream over a string that does not change while it is read, so the size stays fixed and
 * only the position moves.
 */
#pragma once
// A stream over bytes it owns.

#include <string>

#include "platform/http/InputStream.h"

namespace tsm::http {

class MemoryInputStream : public InputStream {
public:
    explicit MemoryInputStream(std::string data) : m_Data(std::move(data)) {}

    int Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) override;
    int Seek(long long offset) override;
    int Tell(long long& offset) override;
    int GetSize(long long& size) override;
    int GetAvailable(long long& available) override;

    const std::string& Data() const { return m_Data; }

private:
    std::string m_Data;
    // Stays between 0 and m_Data.size(), both included.
    std::size_t m_Position = 0;
};

}  // namespace tsm::http
