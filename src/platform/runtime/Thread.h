#pragma once
// A worker thread: derive, put the work in Run(), and let Run() look at
// IsQuitting() or sleep in WaitForQuit() so that Stop() ends it promptly.
//
// A derived class whose Run() uses its own members must call Stop() first thing
// in its own destructor: by the time this base destructor runs, those members are
// gone. Stop() here is only the last guard against a thread outliving its object.

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/runtime/Event.h"

namespace tsm {

class Thread {
public:
    Thread() = default;
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the thread is already started (and not yet waited for) or the
    // system refuses a new thread. Starting clears an earlier quit signal.
    bool Start();
    // Runs Run() on a thread nobody waits for: the object deletes itself on that
    // thread once Run() returns, so it must have been made with new and is no
    // longer the caller's after a true return (on false the caller still owns it).
    // Stop() and Wait() then only raise the quit signal.
    bool StartDetached();
    // Raises the quit signal and waits for Run() to return. Safe to repeat, on a
    // thread never started, and from Run() itself (which then only raises the signal).
    void Stop();
    // Raises the quit signal without waiting, so that several threads can be told
    // at once and waited for afterwards.
    void SignalQuit();
    bool IsQuitting() const { return m_Quitting.load(std::memory_order_acquire); }
    // Sleeps up to the time (negative: until quit); true when the quit signal came.
    bool WaitForQuit(int timeoutMs);
    // Waits for Run() to return, without asking it to.
    void Wait();

protected:
    virtual void Run() = 0;

private:
    void Main();
    bool IsCurrent() const;

    std::thread m_Thread;
    std::mutex m_ThreadLock;  // guards m_Thread against a Start or join from two threads
    bool m_Detached = false;
    std::atomic<bool> m_Quitting{false};
    Event m_Quit{true};
};

}  // namespace tsm
