/*
 * Feed runs the caller's bytes through one zlib stream that lives as long as the object, and
 * passes the output on in blocks of up to 16 KiB. m_Status gates each call: zlib is touched only
 * while it is kNeedMore. A failed zlib setup is stored there too, so the first Feed already
 * returns kError.
 */
#include "platform/runtime/RawInflater.h"

#include <zlib.h>

#include <climits>

namespace tsm {

struct RawInflater::Stream {
    z_stream z{};
    bool ready = false;
    // Negative window bits select raw deflate.
    Stream() { ready = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
    ~Stream() {
        if (ready) inflateEnd(&z);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
};

RawInflater::RawInflater(size_t maxOutput) : m_Stream(std::make_unique<Stream>()), m_MaxOutput(maxOutput) {
    if (!m_Stream->ready) m_Status = Status::kError;
}

RawInflater::~RawInflater() = default;

RawInflater::Status RawInflater::Feed(const void* data, size_t size, const Sink& sink) {
    if (m_Status != Status::kNeedMore) return m_Status;
    z_stream& z = m_Stream->z;
    const unsigned char* input = static_cast<const unsigned char*>(data);
    unsigned char buffer[16384];
    for (;;) {
        if (z.avail_in == 0 && size > 0) {
            // avail_in is a uInt, so larger input goes in pieces.
            const size_t piece = size > UINT_MAX ? UINT_MAX : size;
            z.next_in = const_cast<unsigned char*>(input);
            z.avail_in = static_cast<uInt>(piece);
            input += piece;
            size -= piece;
        }
        z.next_out = buffer;
        z.avail_out = sizeof(buffer);
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return m_Status = Status::kError;
        const size_t produced = sizeof(buffer) - z.avail_out;
        // Tested before the sink runs: with a cap of 20000, a first block of 16384 leaves 3616,
        // and a longer second block is not delivered.
        if (produced > m_MaxOutput - m_Output) return m_Status = Status::kTooLarge;
        if (produced > 0 && !sink(reinterpret_cast<const char*>(buffer), produced)) return m_Status = Status::kError;
        m_Output += produced;
        if (rc == Z_STREAM_END) return m_Status = Status::kDone;
        const bool inputUsed = z.avail_in == 0 && size == 0;
        // A full output buffer may leave more output waiting inside zlib.
        if (inputUsed && z.avail_out != 0) break;
        // Input waiting but no progress: the data is broken.
        if (rc == Z_BUF_ERROR && produced == 0 && !inputUsed) return m_Status = Status::kError;
    }
    return m_Status;
}

}  // namespace tsm
