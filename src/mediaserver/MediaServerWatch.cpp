/*
 * Waits on one condition variable for raised flags and passes them to the callback on a single
 * thread. Callers set flags and the quit mark under the lock; the loop takes them under it too.
 */
#include "mediaserver/MediaServerWatch.h"

CMediaServerWatch::CMediaServerWatch(Callback callback) : m_Callback(std::move(callback)) {}

CMediaServerWatch::~CMediaServerWatch() { Stop(); }

void CMediaServerWatch::Start() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Thread.joinable()) return;
    m_Quit = false;
    m_Thread = std::thread(&CMediaServerWatch::Run, this);
}

void CMediaServerWatch::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Quit = true;
    }
    m_Wake.notify_all();
    // Joined with the lock released, because the loop must retake it to see the quit mark.
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
}

void CMediaServerWatch::TriggerMutex(uint32_t index) {
    if (index == 0 || index >= kSignals) return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Raised[index] = true;
    }
    m_Wake.notify_all();
}

void CMediaServerWatch::Run() {
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        int index = 0;
        m_Wake.wait(lock, [&] {
            // Leaves index at the lowest raised signal: with 7 and 8 up it stops at 7; with none
            // it reaches 9 and the wait goes on.
            for (index = 1; index < kSignals && !m_Raised[index]; ++index) {
            }
            return m_Quit || index < kSignals;
        });
        if (m_Quit) return;
        m_Raised[index] = false;
        // The flag is already down and the lock free, so a raise during the callback is kept and
        // brings another call.
        lock.unlock();
        if (m_Callback) m_Callback(static_cast<uint32_t>(index));
        lock.lock();
    }
}
