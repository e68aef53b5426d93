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

void ThreadExitReleases::Register(void (*release)()) {
    ThreadExitReleasesHolder& holder = Holders().Get([] {
        auto* made = new ThreadExitReleasesHolder;
        if (::getpid() == static_cast<pid_t>(::syscall(SYS_gettid))) {
            MainThreadHolder() = made;
            std::atexit(ReleaseMainThread);
        }
        return made;
    });
    auto& list = holder.releases.m_Releases;
    if (std::find(list.begin(), list.end(), release) == list.end()) list.push_back(release);
}

ThreadExitReleases::~ThreadExitReleases() {
    for (auto release : m_Releases) release();
}

}  // namespace tsm::db
