/*
 * A single holder keeps the folder's path and the id of the process that made it. Each request for
 * the path first checks that the folder still exists and makes a new one if not, and creating a
 * file goes through the same check. The holder's destructor deletes the folder at normal exit.
 */
#include "platform/os/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/os/OsLog.h"
#include "platform/runtime/Log.h"

namespace tsm::os {

namespace {

// Owns the folder; the process that made it removes it at exit. A child made by
// fork() that exits normally inherits this object and must leave the folder alone.
class Holder {
public:
    Holder() = default;
    ~Holder() {
        if (!m_Path.empty() && ::getpid() == m_Owner) Remove();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    std::string Path() {
        std::lock_guard<std::mutex> guard(m_Lock);
        struct stat info;
        // An empty path means nothing was made yet or the last try failed, so a failure is tried
        // again on the next call.
        if (m_Path.empty() || ::lstat(m_Path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) Create();
        return m_Path;
    }

private:
    void Create() {
        // A forked child that finds the folder gone skips this and becomes the owner of the one it
        // makes.
        if (!m_Path.empty() && ::getpid() == m_Owner) Remove();
        m_Path.clear();
        const char* base = std::getenv("TMPDIR");
        for (const char* folder : {base, "/tmp"}) {
            if (!folder || !*folder) continue;
            std::string pattern = std::string(folder);
            if (pattern.back() != '/') pattern += '/';
            pattern += "tesmarin-XXXXXX";
            // mkdtemp writes the chosen characters over the X's in place, so the pattern then
            // holds the real name.
            if (::mkdtemp(pattern.data())) {
                m_Path = pattern + "/";
                m_Owner = ::getpid();
                return;
            }
            TSM_LOG(Logger(), tsm::log::SEVERE, "TempFolder", "TempFolder::Path",
                    "Cannot create a temporary folder in %s: %s", folder, std::strerror(errno));
        }
    }

    void Remove() {
        // This overload reports file errors through the code instead of throwing, which matters in
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }

    std::mutex m_Lock;
    std::string m_Path;
    pid_t m_Owner = 0;
};

Holder& TheHolder() {
    static Holder holder;
    return holder;
}

}  // namespace

std::string TempFolder::Path() { return TheHolder().Path(); }

std::string TempFolder::CreateTempFile(const std::string& prefix, const std::string& suffix) {
    if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos) return std::string();
    const std::string folder = Path();
    if (folder.empty()) return std::string();
    std::string path = folder + prefix + "XXXXXX" + suffix;
    // The suffix length tells mkstemps where the six X's end.
    const int fd = ::mkstemps(path.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        TSM_LOG(Logger(), tsm::log::SEVERE, "TempFolder", "TempFolder::CreateTempFile",
                "Cannot create a temporary file in %s: %s", folder.c_str(), std::strerror(errno));
        return std::string();
    }
    ::close(fd);
    return path;
}

}  // namespace tsm::os
