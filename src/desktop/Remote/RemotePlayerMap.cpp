/*
 * Keeps one player thread per device and ends them in two steps: all are asked to stop first, then
 * waited for. Asking all before waiting lets them wind down side by side.
 */
#include "desktop/Remote/RemotePlayerMap.h"

#include <algorithm>

#include "desktop/Base/DesktopLog.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "platform/runtime/Tick.h"

CRemotePlayerMap::CRemotePlayerMap() = default;

CRemotePlayerMap::~CRemotePlayerMap() {
    // With no time allowed, only threads that have already ended are destroyed; the others are let
    // go.
    RequestStopAll();
    JoinAll(0);
}

CThreadRemotePlayer* CRemotePlayerMap::Get(int64_t deviceID) const {
    const auto found = m_Threads.find(deviceID);
    if (found != m_Threads.end()) return found->second.get();
    DESKTOP_LOG(WARNING, "TesmarinMedia", "CTesmarinMediaApp::GetThreadRemotePlayer",
                "Remote player thread not found for device: %lld", static_cast<long long>(deviceID));
    return nullptr;
}

void CRemotePlayerMap::Add(std::unique_ptr<CThreadRemotePlayer> thread) {
    if (!thread) return;
    // Read before the move, which leaves the pointer null.
    const int64_t id = thread->GetDeviceID();
    m_Threads[id] = std::move(thread);
}

void CRemotePlayerMap::RequestStopAll() {
    for (auto& [id, thread] : m_Threads) thread->RequestStop();
}

bool CRemotePlayerMap::JoinAll(int timeoutMs) {
    // One deadline serves all threads: of 5000 ms, a first thread that takes 3000 leaves the
    // second at most 2000. Once it has passed, the remaining threads are asked with a wait of 0.
    const long long deadline = tsm::GetTickCount64() + std::max(timeoutMs, 0);
    bool all = true;
    for (auto& [id, thread] : m_Threads) {
        const long long left = std::max(0LL, deadline - tsm::GetTickCount64());
        if (thread->WaitEnded(static_cast<int>(left))) continue;
        all = false;
        DESKTOP_LOG(SEVERE, "TesmarinMedia", "CTesmarinMediaApp::ExitInstance",
                    "Remote player thread of device %lld did not end in time", static_cast<long long>(id));
        // Joining would block the exit without limit: the thread ends with the process.
        (void)thread.release();
    }
    m_Threads.clear();
    return all;
}
