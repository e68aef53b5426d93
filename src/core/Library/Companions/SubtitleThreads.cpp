/*
 * Keeps a process-wide list of the stop flags of living subtitle threads, guarded by g_Lock. Flags
 * are listed by address, so each must stay valid until Leave removes it. StopAll sets the listed
 * flags, then sleeps until Leave has emptied the list or the time is up.
 */
#include "core/Library/Companions/SubtitleThreads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

std::mutex g_Lock;
std::condition_variable g_Left;
std::vector<std::atomic<bool>*> g_Running;

}  // namespace

void CSubtitleThreads::Enter(std::atomic<bool>* stop) {
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Running.push_back(stop);
}

void CSubtitleThreads::Leave(std::atomic<bool>* stop) {
    std::lock_guard<std::mutex> guard(g_Lock);
    const auto found = std::find(g_Running.begin(), g_Running.end(), stop);
    if (found != g_Running.end()) g_Running.erase(found);
    g_Left.notify_all();
}

bool CSubtitleThreads::StopAll(int timeoutMs) {
    std::unique_lock<std::mutex> lock(g_Lock);
    for (std::atomic<bool>* stop : g_Running) stop->store(true);
    // The wait gives up g_Lock while it sleeps; otherwise no thread could leave.
    return g_Left.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_Running.empty(); });
}

int CSubtitleThreads::Count() {
    std::lock_guard<std::mutex> guard(g_Lock);
    return static_cast<int>(g_Running.size());
}
