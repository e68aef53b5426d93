/*
 * Note keeps the newest values and writes them once the interval has passed; otherwise they stay
 * pending for a later Note or Flush.
 */
#include "core/Library/Streaming/StreamingRowWriter.h"

#include "core/Database/Helper/DBHelper.h"

std::atomic<int> CStreamingRowWriter::s_IntervalMs{-1};

namespace {
constexpr int kIntervalMs = 1000;
}

void CStreamingRowWriter::Note(long long currentByte, long long totalBytes) {
    if (m_ID <= 0) return;
    m_CurrentByte = currentByte;
    m_TotalBytes = totalBytes;
    m_Pending = true;
    const int interval = s_IntervalMs.load();
    // The first Note writes at once. With 1000 ms, Notes at 0, 400 and 1100 ms write at 0 and
    // 1100.
    if (!m_Written || std::chrono::steady_clock::now() - m_LastWrite >=
                          std::chrono::milliseconds(interval >= 0 ? interval : kIntervalMs))
        Write();
}

void CStreamingRowWriter::Flush() {
    if (m_Pending) Write();
}

void CStreamingRowWriter::Write() {
    // Streams run only in the server program.
    CDBHelper::GetDB(true)->UpdateStreaming(m_ID, m_CurrentByte, m_TotalBytes);
    m_Pending = false;
    m_Written = true;
    m_LastWrite = std::chrono::steady_clock::now();
}
