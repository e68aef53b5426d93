/*
 * Serves reads from a string held in memory, with m_Position as the one cursor that Read advances,
 * Seek sets and Tell reports.
 */
#include "platform/http/MemoryInputStream.h"

#include <algorithm>
#include <cstring>

namespace tsm::http {

// A read near the end may return fewer bytes than asked for; the end itself is reported by the
// call after it.
int MemoryInputStream::Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) {
    bytesRead = 0;
    if (m_Position >= m_Data.size()) return kResultEndOfStream;
    bytesRead = std::min(bytesToRead, m_Data.size() - m_Position);
    std::memcpy(buffer, m_Data.data() + m_Position, bytesRead);
    m_Position += bytesRead;
    return kResultSuccess;
}

int MemoryInputStream::Seek(long long offset) {
    // An offset equal to the size is allowed and makes the next Read return kResultEndOfStream.
    if (offset < 0 || static_cast<unsigned long long>(offset) > m_Data.size()) return kResultOutOfRange;
    m_Position = static_cast<std::size_t>(offset);
    return kResultSuccess;
}

int MemoryInputStream::Tell(long long& offset) {
    offset = static_cast<long long>(m_Position);
    return kResultSuccess;
}

int MemoryInputStream::GetSize(long long& size) {
    size = static_cast<long long>(m_Data.size());
    return kResultSuccess;
}

int MemoryInputStream::GetAvailable(long long& available) {
    available = static_cast<long long>(m_Data.size() - std::min(m_Position, m_Data.size()));
    return kResultSuccess;
}

}  // namespace tsm::http
