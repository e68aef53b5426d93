/*
 * Tells which file a path names and whether a connection is idle, and runs release functions when
 * a thread ends. Register keeps one holder per thread; destroying it runs its list, through atexit
 * for the main thread and the thread-exit object for others.
 */
#include "core/Database/Sql/ConnectionMap.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/runtime/ThreadExitObject.h"

namespace tsm::db {

struct ThreadExitReleasesHolder {
    ThreadExitReleases releases;
};

namespace {

tsm::ThreadExitObject<ThreadExitReleasesHolder>& Holders() {
    static tsm::ThreadExitObject<ThreadExitReleasesHolder> holders;
    return holders;
}

ThreadExitReleasesHolder*& MainThreadHolder() {
    static ThreadExitReleasesHolder* holder = nullptr;
    return holder;
}

// The main thread's releases run when the process exits, as other threads' do
// when they end.
void ReleaseMainThread() {
    ThreadExitReleasesHolder* holder = MainThreadHolder();
    MainThreadHolder() = nullptr;
    Holders().Forget();
    delete holder;
}

}  // namespace

ConnectionFile ConnectionFile::Of(const std::string& path) {
    ConnectionFile file;
    struct stat status {};
    // A failed stat leaves known false, and such a value equals nothing, not even another like it.
    if (::stat(path.c_str(), &status) != 0) return file;
    file.device = status.st_dev;
    file.inode = status.st_ino;
    file.known = true;
    return file;
}

bool IsAtRest(sqlite3* db) {
    if (!db || !sqlite3_get_autocommit(db)) return false;
    // Autocommit alone is not enough: a half-read SELECT leaves it on while its statement is still
    // busy.
    for (sqlite3_stmt* statement = sqlite3_next_stmt(db, nullptr); statement;
         statement = sqlite3_next_stmt(db, statement)) {
        if (sqlite3_stmt_busy(statement)) return false;
    }
    return true;
}

void ThreadExitReleases::Register(void (*release)()) {
    ThreadExitReleasesHolder& holder = Holders().Get([] {
        auto* made = new ThreadExitReleasesHolder;
        // On Linux only the main thread's id equals the process id.
        if (::getpid() == static_cast<pid_t>(::syscall(SYS_gettid))) {
            MainThreadHolder() = made;
            std::atexit(ReleaseMainThread);
        }
        return made;
    });
    auto& list = holder.releases.m_Releases;
    // A function registered again by the same thread is kept once, so it runs once at the end.
    if (std::find(list.begin(), list.end(), release) == list.end()) list.push_back(release);
}

ThreadExitReleases::~ThreadExitReleases() {
    for (auto release : m_Releases) release();
}

}  // namespace tsm::db
