/*
 * Chooses the data folder for the current account and creates it. GetDataFolder collects the
 * environment variables and the account, lets DataFolderFor decide, and calls CreateFolderLevels
 * when the result is not a folder yet. Each level newly made on the way goes through
 * ShareLikeItsFolder, which looks at the sharing of its parent. GetLogsFolder builds on
 * GetDataFolder, so the data folder is attempted before the one for the logs.
 */
#include "platform/os/DataFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/os/OsLog.h"
#include "platform/os/SharedFolder.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/PathUtil.h"

namespace tsm::os {

namespace {

constexpr const char* kServiceAccount = "tesmarin";
constexpr const char* kSystemDataFolder = "/var/lib/tesmarin-media/";
constexpr const char* kFolderName = "TesmarinMedia/";

struct Account {
    std::string name;
    std::string home;
};

// Looks up the effective user, not the real one. The passwd pointers lead into buffer, so both
// texts are copied out before it goes away; a failed lookup gives an empty Account.
Account CurrentAccount() {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return {found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder just made inside a folder a group shares (the data folder of a service
// and a desktop user) is the group's too: its logs and transcodes stay writable by
// the other program whichever made the folder.
void ShareLikeItsFolder(const std::string& level) {
    const size_t slash = level.rfind('/');
    if (slash == std::string::npos) return;
    const std::string parent = slash == 0 ? "/" : level.substr(0, slash);
    const std::optional<SharedFolder> sharing = SharedFolder::Of(parent.c_str());
    if (!sharing || !sharing->GroupShared()) return;
    // Opened without following a link at the last level and changed through the descriptor, so the
    // change lands on the folder that was opened, whatever the path names by then.
    const int fd = ::open(level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    sharing->Apply(fd, sharing->FolderMode());
    ::close(fd);
}

}  // namespace

std::string DataFolderFor(const char* dataDir, bool systemAccount, const char* xdgDataHome, const char* home) {
    std::string folder;
    if (dataDir && *dataDir) {
        folder = dataDir;
    } else if (systemAccount) {
        folder = kSystemDataFolder;
    } else if (xdgDataHome && xdgDataHome[0] == '/') {
        folder = xdgDataHome;
        tsm::path::Append(folder, kFolderName);
    } else if (home && *home) {
        folder = home;
        tsm::path::Append(folder, ".local/share");
        tsm::path::Append(folder, kFolderName);
    } else {
        folder = kFolderName;  // no home at all: relative to the working folder
    }
    // GetLogsFolder appends "Logs/" directly, so the slash must be there even when the given
    // folder comes without one.
    tsm::path::AddTrailingSlash(folder);
    return folder;
}

bool CreateFolderLevels(const std::string& path, int* error) {
    size_t end = 0;
    while (end < path.size()) {
        // Searching from end + 1 skips a leading slash: "/srv/media/" gives "/srv", then
        // "/srv/media", then the full text, whose mkdir reports EEXIST.
        end = path.find('/', end + 1);
        if (end == std::string::npos) end = path.size();
        const std::string level = path.substr(0, end);
        if (::mkdir(level.c_str(), 0770) == 0) {
            ShareLikeItsFolder(level);
        } else if (errno != EEXIST) {
            if (error) *error = errno;
            return false;
        }
    }
    // EEXIST also comes back for a plain file of that name, so this last check decides whether the
    // path really is a folder.
    if (!IsFolder(path)) {
        if (error) *error = ENOTDIR;
        return false;
    }
    return true;
}

std::string GetDataFolder() {
    const Account account = CurrentAccount();
    const bool systemAccount = ::geteuid() == 0 || account.name == kServiceAccount;
    const char* home = std::getenv("HOME");
    // HOME wins over the passwd entry, which stands in when the variable is unset or empty.
    const std::string folder = DataFolderFor(std::getenv("TESMARIN_DATA_DIR"), systemAccount,
                                             std::getenv("XDG_DATA_HOME"), home && *home ? home : account.home.c_str());
    int error = 0;
    if (!IsFolder(folder) && !CreateFolderLevels(folder, &error)) {
        TSM_LOG(Logger(), tsm::log::SEVERE, "Database", "CDBConfig::GetDBPath", "SHCreateDirectoryEx failed: %s - %ld",
                folder.c_str(), static_cast<long>(error));
    }
    return folder;
}

std::string GetLogsFolder() {
    const std::string folder = GetDataFolder() + "Logs/";
    if (!IsFolder(folder)) CreateFolderLevels(folder);
    return folder;
}

}  // namespace tsm::os
