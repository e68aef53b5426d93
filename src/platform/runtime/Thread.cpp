#include "platform/runtime/Thread.h"

#include <system_error>

namespace tsm {

namespace {
thread_local const Thread* t_Current = nullptr;
}

Thread::~Thread() { Stop(); }

bool Thread::Start() {
    std::lock_guard<std::mutex> guard(m_ThreadLock);
    if (m_Thread.joinable()) return false;
    m_Quitting.store(false, std::memory_order_release);
    m_Quit.Reset();
    try {
        m_Thread = std::thread(&Thread::Main, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Another thread may signal a detached one only while something keeps it alive,
// such as a registry the object leaves under a lock in its destructor.
bool Thread::StartDetached() {
    std::lock_guard<std::mutex> guard(m_ThreadLock);
    if (m_Thread.joinable() || m_Detached) return false;
    m_Detached = true;
    m_Quitting.store(false, std::memory_order_release);
    m_Quit.Reset();
    try {
        std::thread(&Thread::Main, this).detach();
    } catch (const std::system_error&) {
        m_Detached = false;
        return false;
    }
    // The thread may already have ended and be waiting for this lock in the
    // destructor: nothing of the object may be touched after the guard lets go.
    return true;
}

void Thread::Main() {
    t_Current = this;
    Run();
    t_Current = nullptr;
    if (m_Detached) delete this;
}

bool Thread::IsCurrent() const { return t_Current == this; }

void Thread::SignalQuit() {
    m_Quitting.store(true, std::memory_order_release);
    m_Quit.Set();
}

void Thread::Stop() {
    SignalQuit();
    Wait();
}

bool Thread::WaitForQuit(int timeoutMs) { return m_Quit.Wait(timeoutMs); }

void Thread::Wait() {
    // A thread cannot wait for itself; it is ending anyway once Run() returns.
    // Nobody waits for a detached thread: the object goes with it.
    if (IsCurrent()) return;
    std::lock_guard<std::mutex> guard(m_ThreadLock);
    if (m_Thread.joinable()) m_Thread.join();
}

}  // namespace tsm
