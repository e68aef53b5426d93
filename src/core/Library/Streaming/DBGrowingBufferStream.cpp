/*
 * Serves a file through one descriptor and a position of its own, m_Position, which ReadAt
 * advances and Seek sets. Read settles the plain end of file first, then reads; only a rendition
 * that yields 0 bytes goes on to WaitForGrowth, the Transcoding row and one last read, in that
 * order. Descriptor, size, position and the finished flag are shared under m_Lock, which is
 * recursive because Read and Seek call GetCurrentSize while holding it.
 */
#include "core/Library/Streaming/DBGrowingBufferStream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "core/Database/Helper/DBHelper.h"
#include "core/Library/Intake/LibraryLog.h"

// Negative leaves kGrowthWaitMs in force, so that 0 remains a real override: no wait at all.
std::atomic<int> CDBGrowingBufferStream::s_GrowthWaitMs{-1};

namespace {

// The longest a single poll lasts. Read holds m_Lock meanwhile, so a Seek or Tell from another
// thread can be held up this long.
constexpr int kGrowthWaitMs = 250;
// Without inotify (its limits reached) the end of a growing file is looked at this often.
constexpr int kFallbackPollMs = 20;
constexpr int kAudioRendition = 40, kVideoRendition = 41, kImageRendition = 42;
// These two kinds skip the early end-of-file answer in Read and are refused for sendfile, but they
// are not waited on as renditions are.
constexpr int kThumbnail = 13, kFolderImage = 16;

}  // namespace

CDBGrowingBufferStream::CDBGrowingBufferStream(const std::string& path, int kind, long long streamingID)
    : m_Path(path), m_Kind(kind), m_Row(streamingID) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, which is then refused:
    // only a regular file has an end to reach.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0) {
        LIB_LOG(SEVERE, "CDBGrowingBufferStream::CDBGrowingBufferStream", "Unable to open file (error %d): %s", errno,
                path.c_str());
    } else if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        LIB_LOG(SEVERE, "CDBGrowingBufferStream::CDBGrowingBufferStream", "Not a regular file: %s", path.c_str());
        ::close(fd);
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // Set only once both checks have passed. After a failed open it stays -1: Read, Seek and
        // Tell then fail, while GetSize still succeeds with 0.
        m_Fd = fd;
    }
    const long long size = GetCurrentSize();
    LIB_LOG(INFO, "CDBGrowingBufferStream::CDBGrowingBufferStream", "Opened file (%lld bytes): %s", size, path.c_str());
}

CDBGrowingBufferStream::~CDBGrowingBufferStream() {
    LIB_LOG(INFO, "CDBGrowingBufferStream::~CDBGrowingBufferStream", "Closed file: %s", m_Path.c_str());
    if (m_Fd >= 0) ::close(m_Fd);
    if (m_Watch >= 0) ::close(m_Watch);
    // Comes before ReleaseDB, because a pending value is still written through CDBHelper.
    m_Row.Flush();
    CDBHelper::ReleaseDB(false);
}

bool CDBGrowingBufferStream::IsRendition() const {
    return m_Kind == kAudioRendition || m_Kind == kVideoRendition || m_Kind == kImageRendition;
}

long long CDBGrowingBufferStream::GetCurrentSize() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // A plain file keeps its first size other than 0: measured at 5000 bytes, it reports 5000 even
    // if it grows later. A size of 0 is not kept, so an empty or unmeasurable file is looked at
    // again.
    if (!IsRendition() && m_Size != 0) return m_Size;
    struct stat info {};
    m_Size = m_Fd >= 0 && ::fstat(m_Fd, &info) == 0 ? info.st_size : 0;
    return m_Size;
}

// The caller holds m_Lock. pread neither uses nor moves the descriptor's own offset, so m_Position
// alone says where the stream stands, and a failed or empty read leaves it unchanged.
long long CDBGrowingBufferStream::ReadAt(void* buffer, std::size_t count) {
    ssize_t got;
    do {
        got = ::pread(m_Fd, buffer, count, m_Position);
    } while (got < 0 && errno == EINTR);
    if (got > 0) m_Position += got;
    return got;
}

int CDBGrowingBufferStream::Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    bytesRead = 0;
    if (m_Fd < 0) return tsm::kResultFailure;
    if (!m_Awake) m_Awake = std::make_unique<tsm::os::SleepInhibitor::Lease>();

    long long size = GetCurrentSize();
    // Kept from before the read, because ReadAt moves m_Position and the progress noted below is
    // the position the read started from.
    const long long position = m_Position;
    // Tests for equality only: a position beyond the end falls through to ReadAt, gets 0 bytes and
    // ends the stream further down.
    if (position == size && !IsRendition() && m_Kind != kThumbnail && m_Kind != kFolderImage) {
        LIB_LOG(INFO, "CDBGrowingBufferStream::Read", "Read the whole file: %s", m_Path.c_str());
        m_Row.Flush();
        return tsm::kResultEndOfStream;
    }
    // Capped by the whole size, not by what is left; pread itself stops at the end. With size
    // 1000, position 900 and 4096 bytes wanted, count is 1000 and 100 bytes arrive.
    const std::size_t count = static_cast<std::size_t>(std::min<long long>(size, static_cast<long long>(bytesToRead)));
    long long got = ReadAt(buffer, count);

    if (got == 0 && IsRendition() && !m_Finished) {
        LIB_LOG(INFO, "CDBGrowingBufferStream::Read", "Still transcoding: %s", m_Path.c_str());
        // The wait comes before the database query, so a reader that keeps getting bytes from the
        // encoder never asks for the Transcoding row.
        if (WaitForGrowth()) {
            size = GetCurrentSize();
            // Uses bytesToRead, since count was cut to the old size: for a rendition that was
            // still empty, count is 0 and would read nothing again.
            got = ReadAt(buffer, bytesToRead);
        } else if (CDBHelper::GetDB(true)->GetTranscodingID(m_Path) > 0) {
            // The encoder is still at work: no data yet, the caller comes back.
            m_Row.Note(position, size);
            return tsm::kResultSuccess;
        } else {
            LIB_LOG(INFO, "CDBGrowingBufferStream::Read", "Finished transcoding: %s", m_Path.c_str());
            // Later reads at the end skip both the wait and the query. The last read below may
            // still deliver bytes; the end is then reported by the next call.
            m_Finished = true;
            // The encoder may have written its last bytes after the read above and
            // before its row went: the file is complete only now.
            size = GetCurrentSize();
            got = ReadAt(buffer, bytesToRead);
        }
    }

    LIB_LOG(INFO, "CDBGrowingBufferStream::Read",
            "Reading file: %s, filesize = %lld, curpos = %lld, bytestoread = %lld, bytesread = %lld", m_Path.c_str(),
            size, position, static_cast<long long>(bytesToRead), got);
    if (m_Row.HasRow())
        m_Row.Note(position, size);
    else if (m_Kind != kThumbnail)
        LIB_LOG(SEVERE, "CDBGrowingBufferStream::Read", "No streaming status for: %s", m_Path.c_str());

    if (got > 0) {
        LIB_LOG(INFO, "CDBGrowingBufferStream::Read", "More data to read: %s", m_Path.c_str());
        bytesRead = static_cast<std::size_t>(got);
        return tsm::kResultSuccess;
    }
    // Only 0 or -1 gets here, so the stream is over and the progress held back by the interval is
    // written out.
    m_Row.Flush();
    // Must be asked before the plain end below. m_Finished is set only for renditions, so a
    // library file deleted while it is being served still ends normally.
    if (got == 0 && m_Finished && IsRemoved()) {
        // The encoder failed or was stopped: its output was deleted before its row
        // went. Ending cleanly would pass the part sent for the whole rendition.
        LIB_LOG(SEVERE, "CDBGrowingBufferStream::Read", "Transcoding failed: %s", m_Path.c_str());
        return tsm::kResultFailure;
    }
    if (got == 0) {
        LIB_LOG(INFO, "CDBGrowingBufferStream::Read", "Read past EOF: %s", m_Path.c_str());
        return tsm::kResultEndOfStream;
    }
    LIB_LOG(SEVERE, "CDBGrowingBufferStream::Read", "Failure reading file: %s", m_Path.c_str());
    return tsm::kResultFailure;
}

// An open descriptor outlives the deletion of its name, so the link count is examined instead of
// the path, where a new file may already stand.
bool CDBGrowingBufferStream::IsRemoved() const {
    struct stat info {};
    return m_Fd >= 0 && ::fstat(m_Fd, &info) == 0 && info.st_nlink == 0;
}

bool CDBGrowingBufferStream::WaitForGrowth() {
    if (m_Watch < 0 && !m_WatchFailed) {
        m_Watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        // IN_ATTRIB also reports a changed link count, so deleting the output wakes the wait
        // instead of letting it run out.
        if (m_Watch >= 0 && ::inotify_add_watch(m_Watch, m_Path.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB) < 0) {
            ::close(m_Watch);
            m_Watch = -1;
        }
        // Remembered so that later waits don't try again; such a stream stays with the short sleep
        // for its whole life.
        m_WatchFailed = m_Watch < 0;
    }
    const int injected = s_GrowthWaitMs.load();
    const int wait = injected >= 0 ? injected : kGrowthWaitMs;
    // Looked at after the watch exists, so that no write can fall between the two.
    if (GetCurrentSize() > m_Position) return true;
    if (m_Watch >= 0) {
        pollfd watch{m_Watch, POLLIN, 0};
        if (::poll(&watch, 1, wait) > 0) {
            char events[4096];
            // Empties the queue until the non-blocking read has nothing more. Events left behind
            // would make the next poll return at once.
            while (::read(m_Watch, events, sizeof events) > 0) {
            }
        }
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, kFallbackPollMs)));
    }
    // The size decides, not the event: an attribute change wakes the poll without new bytes, and
    // bytes may have come although it timed out.
    return GetCurrentSize() > m_Position;
}

int CDBGrowingBufferStream::Seek(long long offset) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (m_Fd < 0) return tsm::kResultFailure;
    LIB_LOG(INFO, "CDBGrowingBufferStream::Seek", "Seeking file: %s, offset = %lld", m_Path.c_str(), offset);
    if (offset < 0) {
        LIB_LOG(SEVERE, "CDBGrowingBufferStream::Seek", "Unable to seek to position: %lld in file: %s", offset,
                m_Path.c_str());
        return tsm::kResultFailure;
    }
    // No system call is needed, as ReadAt passes the position along. m_Finished stays set, so
    // going back in a completed rendition brings no new waits.
    m_Position = offset;
    if (m_Row.HasRow()) m_Row.Note(offset, GetCurrentSize());
    return tsm::kResultSuccess;
}

int CDBGrowingBufferStream::GetSendfileDescriptor() {
    if (IsRendition() || m_Kind == kThumbnail || m_Kind == kFolderImage) return -1;
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // A response sent with sendfile may never call Read, so the lease is taken here as well. The
    // descriptor still belongs to the stream, whose destructor closes it.
    if (!m_Awake) m_Awake = std::make_unique<tsm::os::SleepInhibitor::Lease>();
    return m_Fd;
}

int CDBGrowingBufferStream::Tell(long long& offset) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (m_Fd < 0) return tsm::kResultFailure;
    offset = m_Position;
    return tsm::kResultSuccess;
}

int CDBGrowingBufferStream::GetSize(long long& size) {
    size = GetCurrentSize();
    LIB_LOG(INFO, "CDBGrowingBufferStream::GetSize", "Got file size: %s, size = %lld", m_Path.c_str(), size);
    return tsm::kResultSuccess;
}

int CDBGrowingBufferStream::GetAvailable(long long& available) {
    available = 0;
    return tsm::kResultSuccess;
}
