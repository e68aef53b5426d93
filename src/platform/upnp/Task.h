#pragma once
// A unit of work for the TaskManager. DoRun() does the work; long-running tasks
// sleep in WaitForAbort() so that stopping the manager ends them promptly, and
// may override DoAbort() to unblock a socket or transfer.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tsm::upnp {

class Task {
public:
    virtual ~Task() = default;

    // Asks the task to end; safe from any thread and more than once.
    void Abort();
    bool IsAborting() const { return m_Aborting.load(); }
    // For transfers that poll whether to give up (HttpClient's abort flag).
    const std::atomic<bool>* GetAbortFlag() const { return &m_Aborting; }
    // Sleeps up to timeoutMs; true when the task was asked to end.
    bool WaitForAbort(int timeoutMs);
    // Waits until the task has run (or was dropped without running); false after timeoutMs.
    bool WaitUntilDone(int timeoutMs);
    bool IsDone() const { return m_Done.load(); }

protected:
    friend class TaskManager;
    virtual void DoRun() = 0;
    virtual void DoAbort() {}

private:
    void MarkDone();

    std::atomic<bool> m_Aborting{false};
    std::atomic<bool> m_Done{false};
    std::mutex m_Lock;
    std::condition_variable m_Signal;
};

}  // namespace tsm::upnp
