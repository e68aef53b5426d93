#pragma once
// Carries a stream's progress into its Streaming row. The row needs to be fresh
// only to within the status thread's two-second pass, so after the first read it
// is written at most once per interval, and once more with whatever is left when
// the stream ends. A write per read would put tens of writes a second per
// renderer on the helper database.

#include <atomic>
#include <chrono>

class CStreamingRowWriter {
public:
    // Id 0: the stream has no row and nothing is written.
    explicit CStreamingRowWriter(long long streamingID) : m_ID(streamingID) {}

    bool HasRow() const { return m_ID > 0; }
    // After a read: the read position before it and the size known at the time.
    void Note(long long currentByte, long long totalBytes);
    // Writes the values not yet written.
    void Flush();

    // When 0 or more, replaces the second between two writes; for tests.
    static std::atomic<int> s_IntervalMs;

private:
    void Write();

    const long long m_ID;
    bool m_Pending = false;
    bool m_Written = false;
    long long m_CurrentByte = 0;
    long long m_TotalBytes = 0;
    std::chrono::steady_clock::time_point m_LastWrite;
};
