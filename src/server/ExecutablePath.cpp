/*
 * Keeps one process-wide path behind a mutex; readers get a copy, empty until it is set.
 */
#include "server/ExecutablePath.h"

#include <mutex>

namespace {
std::mutex s_Lock;
std::string s_Path;
}  // namespace

void SetExecutablePath(const std::string& path) {
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Path = path;
}

std::string GetExecutablePath() {
    std::lock_guard<std::mutex> guard(s_Lock);
    return s_Path;
}
