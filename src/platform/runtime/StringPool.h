#pragma once
// Large text buffers handed from one answer to the next.
//
// A Browse answer is built in two large strings, the DIDL and the SOAP envelope
// around it, a few hundred KiB each. Made and freed anew for every answer, they
// are carved up by the small blocks allocated in between: the heap grows past
// them, and after a burst every thread's arena keeps pages that hold a few live
// blocks. Kept here between answers they stay whole; the server frees them once it
// is quiet.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace tsm::str {

class StringPool {
public:
    static StringPool& Shared();

    // An empty string with room for at least `size` bytes (a large size rounded up
    // to 64 KiB steps).
    std::string Take(std::size_t size);
    // Keeps the buffer of a large string for a later Take; a small one, or one more
    // than the pool keeps, stays with the caller's string.
    void Give(std::string&& text);
    // Frees every kept buffer.
    void Clear();
    std::size_t Kept() const;

    // Buffers smaller than this are not worth keeping: the heap reuses them well.
    static constexpr std::size_t kSmallest = 64 * 1024;
    // Two for each of the answers a burst of renderers has in flight at once.
    static constexpr std::size_t kMostKept = 16;

private:
    mutable std::mutex m_Lock;
    std::vector<std::string> m_Kept;
};

}  // namespace tsm::str
