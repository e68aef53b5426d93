/*
 * Keeps one process-wide set of held paths: the constructor waits until its path is absent and
 * inserts it, Unlock erases it.
 */
#include "core/Transcoder/TranscodeOutputLock.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace {

std::mutex s_OutputLock;
std::condition_variable s_Released;
std::set<std::string> s_Held;

}  // namespace

CTranscodeOutputLock::CTranscodeOutputLock(std::string path) : m_Path(std::move(path)) {
    std::unique_lock<std::mutex> guard(s_OutputLock);
    s_Released.wait(guard, [&] { return s_Held.count(m_Path) == 0; });
    s_Held.insert(m_Path);
    m_Held = true;
}

void CTranscodeOutputLock::Unlock() {
    if (!m_Held) return;
    {
        std::lock_guard<std::mutex> guard(s_OutputLock);
        s_Held.erase(m_Path);
        m_Held = false;
    }
    // Waiters for different paths share this condition variable, so notify_one could wake the
    // wrong one.
    s_Released.notify_all();
}
