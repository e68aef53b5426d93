#pragma once
// A body source for HTTP responses and other readers.
//
// Read returns kResultSuccess with the bytes read, which may be 0 when no data
// is there yet (a file another process is still writing): the caller waits a
// little and reads again. kResultEndOfStream ends the data; any other code is a
// failure.

#include <cstddef>

#include "platform/http/HttpResult.h"

namespace tsm::http {

class InputStream {
public:
    virtual ~InputStream() = default;

    virtual int Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) = 0;
    virtual int Seek(long long offset) = 0;
    virtual int Tell(long long& offset) = 0;
    // The size known now (a growing file reports what it holds so far).
    virtual int GetSize(long long& size) = 0;
    virtual int GetAvailable(long long& /*available*/) { return kResultSuccess; }

    // A descriptor whose bytes from the current position may be sent with
    // sendfile(); -1 when the data is not a plain file of fixed content.
    virtual int GetSendfileDescriptor() { return -1; }
};

}  // namespace tsm::http
