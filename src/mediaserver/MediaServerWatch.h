#pragma once
// The least of a watcher thread that the media server needs inside one program:
// raised signals (index 1 to 8) wake one thread, which calls the callback once
// per raised index, lowest first; raises of an index before the thread takes it
// fold into one call. The program's full watcher replaces it when it exists.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CMediaServerWatch {
public:
    static constexpr int kSignals = 9;
    using Callback = std::function<void(uint32_t index)>;

    explicit CMediaServerWatch(Callback callback);
    ~CMediaServerWatch();
    CMediaServerWatch(const CMediaServerWatch&) = delete;
    CMediaServerWatch& operator=(const CMediaServerWatch&) = delete;

    void Start();
    // Ends the thread after the call under way; raised signals not yet taken are dropped.
    void Stop();
    // Out-of-range indexes are ignored, as a missing named event is.
    void TriggerMutex(uint32_t index);

private:
    void Run();

    Callback m_Callback;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Raised[kSignals] = {};
    bool m_Quit = false;
    std::thread m_Thread;
};
