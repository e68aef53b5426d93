/*
 * Tells a waiting thread that something changed below a set of root directories, without saying
 * what. Open sets up either inotify watches or, as a fallback, a hash of the trees; Wait then
 * blocks on the inotify and quit descriptors, or wakes at an interval to compare hashes. The
 * switch to polling may also happen later, while ReadEvents adds watches for new directories.
 * Apart from Quit, the state is not guarded, so the other calls belong on one thread.
 */
#include "core/Library/Intake/FolderChangeWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "core/Library/Intake/DirectoryListing.h"
#include "core/Library/Intake/LibraryLog.h"
#include "platform/runtime/PathUtil.h"

std::atomic<int> CFolderChangeWatcher::s_PollIntervalMs{30000};
std::atomic<int> CFolderChangeWatcher::s_WatchLimitForTests{0};

namespace {

// IN_CLOSE_WRITE reports a written file once its writer closes it, not at each write. IN_ONLYDIR
// is no event: it makes adding a watch fail when the path is not a directory.
constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose changes made on another machine inotify never hears of.
bool IsNetworkFileSystem(const std::string& path) {
    struct statfs info;
    // A path that cannot be examined counts as local, so inotify is tried for it.
    if (::statfs(path.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE (sshfs and the like)
        case 0x6B414653UL:  // AFS
        case 0x01021997UL:  // 9P
            return true;
        default:
            return false;
    }
}

}  // namespace

CFolderChangeWatcher::CFolderChangeWatcher() { m_QuitFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

CFolderChangeWatcher::~CFolderChangeWatcher() {
    if (m_Inotify >= 0) ::close(m_Inotify);
    if (m_QuitFd >= 0) ::close(m_QuitFd);
}

void CFolderChangeWatcher::Quit() {
    // The flag is set before the write, so a thread woken by the descriptor already sees it.
    // Nothing reads the descriptor back, so it stays readable and ends later polls at once.
    m_Quit.store(true);
    const uint64_t one = 1;
    if (m_QuitFd >= 0) (void)!::write(m_QuitFd, &one, sizeof one);
}

void CFolderChangeWatcher::StartPolling(const std::string& why) {
    // Polling is never switched off again, so only the first reason reaches the log.
    if (m_Polling) return;
    m_Polling = true;
    LIB_LOG(WARNING, "CFolderChangeWatcher::StartPolling", "Looking for changes every %d s instead: %s",
            s_PollIntervalMs.load() / 1000, why.c_str());
}

bool CFolderChangeWatcher::Open(const std::vector<std::string>& roots) {
    m_Roots.clear();
    for (const std::string& root : roots) {
        struct stat info;
        if (::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) m_Roots.push_back(root);
    }
    if (m_Roots.empty()) return false;
    m_Inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_Inotify < 0) StartPolling(std::string("inotify: ") + std::strerror(errno));
    for (const std::string& root : m_Roots) {
        // One network root moves the whole watcher to polling: the roots after it get no watches,
        // and the fingerprint covers them all, local ones included.
        if (IsNetworkFileSystem(root)) StartPolling("network file system " + root);
        if (!m_Polling) WatchTree(root);
    }
    m_LastFingerprint = m_Polling ? Fingerprint() : 0;
    return true;
}

void CFolderChangeWatcher::WatchTree(const std::string& directory) {
    CVisitedDirectories visited;
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
        // The watch is added before the directory is listed, so a subdirectory made in between
        // shows up in the listing, as an event, or both. A directory that cannot be watched is not
        // descended into.
        if (m_Polling || !visited.Enter(path) || !WatchDirectory(path)) return;
        std::vector<CDirectoryEntry> entries;
        ListDirectory(path, entries);
        for (const CDirectoryEntry& entry : entries) {
            if (!entry.isDirectory) continue;
            std::string child = path;
            tsm::path::Append(child, entry.name);
            walk(child);
        }
    };
    walk(directory);
}

bool CFolderChangeWatcher::WatchDirectory(const std::string& directory) {
    const int limit = s_WatchLimitForTests.load();
    // The test limit imitates the kernel's failure, errno included, so both take the same path
    // below.
    const int watch = limit > 0 && static_cast<int>(m_Watches.size()) >= limit
                          ? (errno = ENOSPC, -1)
                          : ::inotify_add_watch(m_Inotify, directory.c_str(), kWatchedEvents);
    if (watch >= 0) {
        // For a directory that is already watched, inotify returns the same descriptor, so after a
        // move within the tree this replaces the old path with the new one.
        m_Watches[watch] = directory;
        return true;
    }
    if (errno == ENOSPC) {
        StartPolling("the watch limit fs.inotify.max_user_watches is reached");
        // The baseline for the comparisons starts here, since until now only events were followed.
        m_LastFingerprint = Fingerprint();
    }
    return false;
}

bool CFolderChangeWatcher::ReadEvents() {
    bool changed = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(m_Inotify, buffer, sizeof buffer);
        // The descriptor does not block: once the queue is empty, read fails and the loop ends.
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Events vary in length, as the name follows the header. The offset moves on here,
            // ahead of the continue statements below.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: the walk that follows looks at everything anyway.
                changed = true;
                continue;
            }
            // The kernel has dropped this watch, for example after its directory was deleted; the
            // descriptor must not lead to a stale path.
            if (event->mask & IN_IGNORED) {
                m_Watches.erase(event->wd);
                continue;
            }
            changed = true;
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR) && event->len > 0) {
                auto parent = m_Watches.find(event->wd);
                if (parent != m_Watches.end()) {
                    std::string child = parent->second;
                    tsm::path::Append(child, event->name);
                    // The whole subtree is walked, because directories may have been made inside
                    // the new one before it had a watch.
                    WatchTree(child);
                }
            }
        }
    }
    return changed;
}

CFolderChangeWatcher::Result CFolderChangeWatcher::Wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_Quit.load()) return kQuit;
        int wait = timeoutMs;
        // While polling, a wait lasts one interval at most: with 30000 ms, a timeout of 5000 waits
        // 5000 and a negative one waits 30000 before the trees are compared.
        if (m_Polling) wait = timeoutMs < 0 ? s_PollIntervalMs.load() : std::min(timeoutMs, s_PollIntervalMs.load());
        // poll ignores a descriptor of -1, so in polling mode only the quit request can end the
        // wait early.
        pollfd fds[2] = {{m_QuitFd, POLLIN, 0}, {m_Polling ? -1 : m_Inotify, POLLIN, 0}};
        const int ready = ::poll(fds, 2, wait);
        if (m_Quit.load()) return kQuit;
        if (ready > 0 && (fds[1].revents & POLLIN) && ReadEvents()) return kChanged;
        if (m_Polling) {
            // Also reached when ReadEvents has just switched to polling without returning a
            // change.
            const unsigned long long now = Fingerprint();
            if (now != m_LastFingerprint) {
                m_LastFingerprint = now;
                return kChanged;
            }
        }
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return kTimeout;
    }
}

void CFolderChangeWatcher::Rearm() {
    if (m_Inotify >= 0) ReadEvents();
    if (m_Polling) m_LastFingerprint = Fingerprint();
}

unsigned long long CFolderChangeWatcher::Fingerprint() const {
    unsigned long long hash = 1469598103934665603ULL;
    const auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
    };
    // Shared by all roots, so a root lying inside another is hashed once.
    CVisitedDirectories visited;
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
        if (!visited.Enter(path)) return;
        std::vector<CDirectoryEntry> entries;
        ListDirectory(path, entries);
        for (const CDirectoryEntry& entry : entries) {
            std::string child = path;
            tsm::path::Append(child, entry.name);
            // The full path goes in before stat, so a rename alters the hash even when size and
            // time stay the same, and an entry that cannot be examined still counts.
            mix(child.data(), child.size());
            struct stat info;
            if (::stat(child.c_str(), &info) == 0) {
                mix(&info.st_size, sizeof info.st_size);
                mix(&info.st_mtim, sizeof info.st_mtim);
            }
            if (entry.isDirectory) walk(child);
        }
    };
    for (const std::string& root : m_Roots) walk(root);
    return hash;
}
