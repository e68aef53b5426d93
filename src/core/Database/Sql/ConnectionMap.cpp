#include "core/Database/Sql/ConnectionMap.h"

#include <algorithm>

namespace tsm::db {

struct ThreadExitReleasesHolder {
    ThreadExitReleases releases;
};

namespace {
thread_local ThreadExitReleasesHolder t_Holder;
}

void ThreadExitReleases::Register(void (*release)()) {
    auto& list = t_Holder.releases.m_Releases;
    if (std::find(list.begin(), list.end(), release) == list.end()) list.push_back(release);
}

ThreadExitReleases::~ThreadExitReleases() {
    for (auto release : m_Releases) release();
}

}  // namespace tsm::db
