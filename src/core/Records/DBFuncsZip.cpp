/*
 * Copies one named entry out of a ZIP package by searching for its local header. FindHeader slides
 * a window over the file and records the header's fields; CopyData then passes on the data, first
 * what the window already holds, then the rest from the file. The two share the window and the
 * file position, so nothing may read or seek between them. ReadZipEntry writes the data directly
 * or through the inflater, and the cover and NFO functions choose name, destination and limit.
 */
#include "core/Records/DBFuncsZip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/runtime/RawInflater.h"

namespace {

constexpr size_t kWindow = 1024;
constexpr size_t kHeaderSize = 30;
constexpr unsigned char kSignature[4] = {'P', 'K', 3, 4};
constexpr unsigned kMethodStored = 0;
constexpr unsigned kMethodDeflated = 8;
constexpr unsigned kFlagDataDescriptor = 0x08;

// ZIP numbers are little-endian; joining single bytes works at odd addresses and on hosts of
// either byte order.
unsigned Read16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned long Read32(const unsigned char* p) {
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24
    // would not fit an int.
    return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
           (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Opens a regular file only: a FIFO or device named like a package would block or never end.
File OpenRegularFile(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO return at once. The type is then checked on the open
    // descriptor, so it belongs to the very file that will be read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "rb");
    // On success the stream owns the descriptor and closes it; after a failure it must be closed
    // here.
    if (!file) ::close(fd);
    return File(file);
}

// A header found in the window, and where its entry's data begins.
struct Header {
    size_t position = 0;  // in the window
    unsigned flags = 0;
    unsigned method = 0;
    unsigned long compressedSize = 0;
    size_t dataOffset = 0;  // from the header's start
};

// A header of that name at `position`, whole inside the window.
bool MatchesAt(const std::vector<unsigned char>& window, size_t filled, size_t position, const std::string& name) {
    // Comes first so that the reads below stay within filled bytes. The length comparison then
    // keeps "COVER" from matching an entry named "COVER.jpg".
    if (position + kHeaderSize + name.size() > filled) return false;
    const unsigned char* p = window.data() + position;
    return std::memcmp(p, kSignature, 4) == 0 && Read16(p + 26) == name.size() &&
           std::memcmp(p + kHeaderSize, name.data(), name.size()) == 0;
}

// Scans block by block; the last header-sized stretch of a block is carried into
// the next, so a header across a block boundary is still seen.
bool FindHeader(FILE* file, const std::string& name, std::vector<unsigned char>& window, size_t& filled,
                Header& header) {
    const size_t keep = kHeaderSize + name.size();
    // A long name enlarges the window, so at least `keep` new bytes fit behind the carried ones.
    window.assign(std::max(kWindow, 2 * keep), 0);
    filled = std::fread(window.data(), 1, window.size(), file);
    for (;;) {
        for (size_t position = 0; position + keep <= filled; ++position) {
            if (!MatchesAt(window, filled, position, name)) continue;
            const unsigned char* p = window.data() + position;
            header.position = position;
            header.flags = Read16(p + 6);
            header.method = Read16(p + 8);
            header.compressedSize = Read32(p + 18);
            // The data follows the name and an extra field: "COVER" with 28 extra bytes gives 30 +
            // 5 + 28 = 63.
            header.dataOffset = keep + Read16(p + 28);
            return true;
        }
        if (filled < keep) return false;
        // For "COVER" `keep` is 35. In a full window of 1024 the last position tested is 989;
        // bytes 989 to 1023 move to the front and up to 989 new ones follow. A header starting at
        // 1000 is then found at 11. The ranges can overlap, hence memmove.
        std::memmove(window.data(), window.data() + filled - keep, keep);
        const size_t got = std::fread(window.data() + keep, 1, window.size() - keep, file);
        if (got == 0) return false;
        filled = keep + got;
    }
}

// Hands the entry's stored bytes to `sink` in blocks.
template <typename Sink>
bool CopyData(FILE* file, const std::vector<unsigned char>& window, size_t filled, const Header& header, Sink&& sink) {
    // The file stands right behind the window's bytes. A header at 980 with offset 63 puts the
    // data at 1043; with 1024 bytes filled, 19 more are skipped.
    const size_t dataStart = header.position + header.dataOffset;
    unsigned long left = header.compressedSize;
    if (dataStart <= filled) {
        const size_t inWindow = std::min<size_t>(filled - dataStart, left);
        if (inWindow > 0 && !sink(window.data() + dataStart, inWindow)) return false;
        left -= inWindow;
    } else if (std::fseek(file, static_cast<long>(dataStart - filled), SEEK_CUR) != 0) {
        return false;
    }
    unsigned char block[kWindow];
    while (left > 0) {
        const size_t want = std::min<size_t>(sizeof block, left);
        const size_t got = std::fread(block, 1, want, file);
        if (got == 0) return false;
        if (!sink(block, got)) return false;
        left -= got;
    }
    return true;
}

}  // namespace

bool CDBFuncsZip::ReadZipEntry(const std::string& packagePath, const std::string& name, std::ostream& out,
                               size_t maxSize) {
    File file = OpenRegularFile(packagePath);
    if (!file) return false;
    std::vector<unsigned char> window;
    size_t filled = 0;
    Header header;
    if (!FindHeader(file.get(), name, window, filled, header)) return false;
    // With the sizes deferred to a data descriptor the header's size means nothing.
    if ((header.flags & kFlagDataDescriptor) && header.compressedSize == 0) return false;

    const auto write = [&out](const char* data, size_t size) {
        out.write(data, static_cast<std::streamsize>(size));
        return out.good();
    };
    if (header.method == kMethodStored) {
        // Stored data has its final size, so the limit is checked before anything is written. For
        // deflated data the inflater gets the limit, as the plain size shows only while inflating.
        if (header.compressedSize > maxSize) return false;
        return CopyData(file.get(), window, filled, header, [&](const unsigned char* data, size_t size) {
            return write(reinterpret_cast<const char*>(data), size);
        });
    }
    if (header.method != kMethodDeflated) return false;
    tsm::RawInflater inflater(maxSize);
    // The starting value matters for an entry without data: the sink is not called, the status
    // stays kNeedMore, and the result is false.
    tsm::RawInflater::Status status = tsm::RawInflater::Status::kNeedMore;
    const bool copied = CopyData(file.get(), window, filled, header, [&](const unsigned char* data, size_t size) {
        status = inflater.Feed(data, size, write);
        return status == tsm::RawInflater::Status::kNeedMore || status == tsm::RawInflater::Status::kDone;
    });
    // Copying all bytes is not enough, since the compressed stream must also have reached its end.
    return copied && status == tsm::RawInflater::Status::kDone;
}

bool CDBFuncsZip::ExtractZipCover(const std::string& packagePath, const std::string& targetPath) {
    std::ofstream target(targetPath, std::ios::binary | std::ios::trunc);
    if (!target) return false;
    const bool read = ReadZipEntry(packagePath, "COVER", target, kMaxCoverSize);
    // Closing writes out what is still buffered, so a full disk may show only now; fail() is
    // therefore asked afterwards.
    target.close();
    return read && !target.fail();
}

std::string CDBFuncsZip::ReadZipNFO(const std::string& packagePath) {
    std::ostringstream text;
    // Text collected before a failure is dropped, so callers do not get a partial NFO.
    if (!ReadZipEntry(packagePath, "NFO", text, kMaxNFOSize)) return std::string();
    return std::move(text).str();
}
