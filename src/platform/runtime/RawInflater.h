#pragma once
// Inflates raw deflate data (no zlib or gzip wrapper, as ZIP entries hold it)
// that arrives piece by piece, handing the plain bytes to a sink. The output is
// capped, so a small hostile package cannot expand into gigabytes.

#include <cstddef>
#include <functional>
#include <memory>

namespace tsm {

class RawInflater {
public:
    enum class Status {
        kNeedMore,  // everything so far was good; the stream has not ended yet
        kDone,      // the stream ended; later input is ignored
        kError,     // corrupt data, or the sink refused bytes
        kTooLarge,  // the plain data would exceed the cap
    };
    // Returns false to stop (a failed write).
    using Sink = std::function<bool(const char* data, size_t size)>;

    explicit RawInflater(size_t maxOutput);
    ~RawInflater();
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    // Once the result is kDone, kError or kTooLarge it stays so.
    Status Feed(const void* data, size_t size, const Sink& sink);
    size_t OutputSize() const { return m_Output; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_Stream;
    size_t m_MaxOutput;
    size_t m_Output = 0;
    Status m_Status = Status::kNeedMore;
};

}  // namespace tsm
