/*
 * Trims a folder tree in passes, either on its own thread or for a direct caller of
 * ProcessFolders. A pass reads the limits and the path from the configuration, rebuilds m_Files
 * with ScanFolder, applies the size limit and then the age limit to what is left of the list.
 * Before a delete it checks that the file still exists and asks the helper database whether it is
 * in use. m_Files has no lock, so two passes on one object must not overlap; m_WakeLock covers
 * only the hand-over between Run and SetQuit.
 */
#include "core/Library/Streaming/ThreadTranscodingFolderSize.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/PassConnections.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBStreaming.h"

std::atomic<int> CThreadTranscodingFolderSize::s_PassIntervalMs{-1};
std::atomic<int> CThreadTranscodingFolderSize::s_DeleteRetryPauseMs{-1};

namespace {

constexpr int kSizePassIntervalMs = 60000;
constexpr int kDeleteRetryPauseMs = 50;
constexpr int kDeleteAttempts = 12;
constexpr long long kGigabyte = 1073741824LL;

int Setting(const std::atomic<int>& injected, int fallback) {
    const int value = injected.load();
    // The statics start at -1, which selects the built-in constant; 0 is a real setting and means
    // no wait.
    return value >= 0 ? value : fallback;
}

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat looks at the name itself, so a link whose target is gone still exists.
    return ::lstat(path.c_str(), &info) == 0;
}

// The library file a rendition was made of: renditions are named
// "<file id>-<kind>.<extension>"; 0 for any other name.
long long RenditionFileID(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // name.
    errno = 0;
    const long long id = std::strtoll(name, &end, 10);
    // "/t/123-video.mp4" gives 123. "123.mp4" gives 0 because a dot follows the digits, and
    // "-cover.jpg" gives 0 because no digits were read, although end then points at a '-'.
    return end != name && *end == '-' && errno == 0 && id > 0 ? id : 0;
}

}  // namespace

CThreadTranscodingFolderSize::CThreadTranscodingFolderSize(bool server) : m_Server(server) {}

CThreadTranscodingFolderSize::~CThreadTranscodingFolderSize() {
    // The thread has to end first, since a running pass still works on m_Files.
    Stop();
    m_Files.clear();
    CDBConfig::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
}

int CThreadTranscodingFolderSize::Start() { return tsm::Thread::Start() ? 0 : -1; }

void CThreadTranscodingFolderSize::SetQuit() {
    // Flag and event change under one lock, so a quit is not lost: either the event exists and is
    // set here, or Run makes it later and passes it the flag that is already true.
    std::lock_guard<std::mutex> guard(m_WakeLock);
    m_Quit = true;
    if (m_Wake) m_Wake->Set();
}

void CThreadTranscodingFolderSize::Stop() {
    // The flag must come before the wait, because Run leaves its loop only when m_Quit is set.
    SetQuit();
    tsm::Thread::Wait();
}

void CThreadTranscodingFolderSize::Run() {
    // Run waits through this plain pointer without holding m_WakeLock; holding it would block
    // SetQuit, the very call that ends the wait.
    tsm::Event* wake;
    {
        std::lock_guard<std::mutex> guard(m_WakeLock);
        m_Wake = std::make_unique<tsm::Event>(true, m_Quit.load());
        wake = m_Wake.get();
    }
    // The first clean-up comes a full interval after the start.
    while (!m_Quit) {
        wake->Wait(Setting(s_PassIntervalMs, kSizePassIntervalMs));
        // The wait ends on a quit as well as on the timeout, so the flag is read again before a
        // pass starts.
        if (!m_Quit) {
            ProcessFolders();
            ReleasePassConnections();
        }
    }
}

void CThreadTranscodingFolderSize::ProcessFolders() {
    int maxSize = 0, maxAge = 0;
    CDBConfig* config = CDBConfig::GetDB(m_Server, false);
    config->GetTranscodingLimits(maxSize, maxAge);
    const std::string folder = config->GetPathToTranscoding();

    m_Files.clear();
    if (folder.empty()) return;
    ScanFolder(folder);
    // A scan cut short by a quit leaves a partial list, to which no limit is applied.
    if (m_Quit) return;

    if (maxSize > 0) {
        // The long long factor keeps the product out of int, which 2 GB would already overflow.
        // With a limit of 2 and three files of 1 GB, the total of 3 GB exceeds 2 GB and the oldest
        // file goes; at exactly 2 GB the loop stops.
        const long long limit = maxSize * kGigabyte;
        long long total = GetTotalSize();
        while (total > limit && !m_Files.empty()) {
            auto oldest = GetOldestFile();
            const std::string path = (*oldest)->Path;
            const long long size = (*oldest)->Size;
            // A file that vanished since the scan has freed its space all the same.
            bool freed = !Exists(path);
            if (!freed && !IsInUse(path)) {
                LIB_LOG(INFO, "CThreadTranscodingFolderSize::ProcessFolders", "Deleting oldest file: %s", path.c_str());
                freed = DeleteFileWithRetries(path);
                if (!freed)
                    LIB_LOG(SEVERE, "CThreadTranscodingFolderSize::ProcessFolders", "Unable to delete oldest file: %s",
                            path.c_str());
            }
            if (freed) total -= size;
            // A file left in place still fills the folder: the next oldest goes instead.
            m_Files.erase(oldest);
        }
    }

    if (maxAge > 0) {
        const auto now = std::chrono::system_clock::now();
        // Files the size loop took off the list, deleted or not, are not looked at again in this
        // pass.
        for (const auto& file : m_Files) {
            // Age is in fractional days: with a limit of 30, a file of 30.5 days goes and one of
            // exactly 30 stays. A time in the future gives a negative age and keeps the file.
            const double age = std::chrono::duration<double>(now - file->Modified).count() / 86400.0;
            // The age test comes first, so files young enough cost neither an lstat nor a database
            // query.
            if (age <= maxAge || !Exists(file->Path) || IsInUse(file->Path)) continue;
            LIB_LOG(INFO, "CThreadTranscodingFolderSize::ProcessFolders", "Deleting file older than %d days: %s",
                    maxAge, file->Path.c_str());
            if (!DeleteFileWithRetries(file->Path))
                LIB_LOG(SEVERE, "CThreadTranscodingFolderSize::ProcessFolders",
                        "Unable to delete file older than %d days: %s", maxAge, file->Path.c_str());
        }
    }
}

// The folder must end with '/', since names are appended to it directly; subfolders are passed on
// with theirs.
void CThreadTranscodingFolderSize::ScanFolder(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    std::vector<std::string> subfolders;
    while (!m_Quit) {
        const dirent* entry = ::readdir(listing);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        struct stat info {};
        // Links are neither followed nor counted: the walk stays inside the folder,
        // and deleting a link would free nothing.
        const bool known = ::lstat(path.c_str(), &info) == 0;
        if (known && S_ISDIR(info.st_mode)) {
            subfolders.push_back(path + "/");
            continue;
        }
        if (known && !S_ISREG(info.st_mode)) continue;
        auto file = std::make_unique<CTranscodingFolderFile>();
        file->Path = path;
        if (known) {
            // Without readable details the size stays 0 and adds nothing to the total.
            file->Size = info.st_size;
            // The nanoseconds are kept so that files written within the same second can still be
            // told apart by age.
            file->Modified =
                std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        }
        m_Files.push_back(std::move(file));
    }
    ::closedir(listing);
    // Subfolders are walked only after the listing is closed, so a deep tree does not hold one
    // open directory per level.
    for (const std::string& subfolder : subfolders) {
        if (m_Quit) return;
        ScanFolder(subfolder);
    }
}

long long CThreadTranscodingFolderSize::GetTotalSize() const {
    long long total = 0;
    for (const auto& file : m_Files) total += file->Size;
    return total;
}

// An empty list gives end(), which must not be dereferenced; ProcessFolders checks for that first.
// Among equal times the file scanned first wins.
std::list<std::unique_ptr<CTranscodingFolderFile>>::iterator CThreadTranscodingFolderSize::GetOldestFile() {
    auto oldest = m_Files.begin();
    for (auto it = m_Files.begin(); it != m_Files.end(); ++it)
        if ((*it)->Modified < (*oldest)->Modified) oldest = it;
    return oldest;
}

bool CThreadTranscodingFolderSize::IsInUse(const std::string& path) {
    CDBHelper* helper = CDBHelper::GetDB(m_Server);
    if (helper->GetTranscodingID(path) > 0) return true;
    // The Streaming rows are matched by library file, not by path: a row with FileID 42 protects
    // every name that starts with "42-". A name without such an id skips the query.
    const long long fileID = RenditionFileID(path);
    if (fileID == 0) return false;
    std::vector<std::unique_ptr<CDBStreaming>> streams;
    helper->GetStreamings(streams, false);
    for (const auto& stream : streams)
        if (stream->FileID == fileID) return true;
    return false;
}

bool CThreadTranscodingFolderSize::DeleteFileWithRetries(const std::string& path) {
    const int pause = Setting(s_DeleteRetryPauseMs, kDeleteRetryPauseMs);
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
        // A file that is already gone counts as deleted. Any other error is retried after the
        // pause, so a stubborn file holds the caller for about 12 x 50 = 600 ms by default.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    return false;
}
