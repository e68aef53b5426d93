/*
 * Picks the program the service unit should name and tests whether an account can execute it. The
 * test forks a child that takes on the account's identity and answers through its exit code.
 */
#include "server/ServiceProgram.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tsm::server {

namespace {

constexpr const char* kShippedData = "../share/tesmarin-media/TesmarinDevices.tsmx";

bool IsExecutableFile(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string ServiceProgramPath(const std::string& running, const std::string& installed) {
    // For /usr/bin/TesmarinMediaServer this looks for
    // /usr/bin/../share/tesmarin-media/TesmarinDevices.tsmx.
    if (!running.empty() && ::access((Folder(running) + kShippedData).c_str(), R_OK) == 0) return running;
    return IsExecutableFile(installed) ? installed : running;
}

bool AccountCanExecute(const std::string& account, const std::string& path) {
    const passwd* entry = ::getpwnam(account.c_str());
    if (!entry || path.empty()) return false;
    // Copied out, because later account lookups may overwrite the entry.
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    int count = 64;
    std::vector<gid_t> groups(count);
    // When 64 entries are too few, count comes back as the number needed and the second call uses
    // it.
    if (::getgrouplist(account.c_str(), gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(account.c_str(), gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(count);
    // The kernel's own check, made as the account: a child takes its identity.
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // The user id changes last: once root is given up, the groups could no longer be set.
        const bool as = ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
        ::_exit(as && ::access(path.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tsm::server
