/*
 * Runs tasks on a bounded set of threads and queues those beyond the limit. StartTask launches a
 * worker or queues it; RunWorker runs its task, then takes the next queued one on the same thread.
 * Finished workers stay in the running list until ReapFinished or StopAllTasks joins them. The
 * manager's lock guards both lists and the workers' fields, while each task has a lock of its own
 * for its waiters.
 */
#include "platform/upnp/TaskManager.h"

#include <chrono>

#include "platform/http/HttpResult.h"

namespace tsm::upnp {

void Task::Abort() {
    {
        // The flag changes under the lock so that a waiter between testing it and falling asleep
        // cannot miss the signal.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Aborting = true;
    }
    m_Signal.notify_all();
    // Called without the lock, and again on each repeated Abort, so overrides must bear both.
    DoAbort();
}

bool Task::WaitUntilDone(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Signal.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                             [this] { return m_Done.load(); });
}

void Task::MarkDone() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Done = true;
    }
    m_Signal.notify_all();
}

bool Task::WaitForAbort(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Signal.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                             [this] { return m_Aborting.load(); });
}

TaskManager::TaskManager(int maxThreads) : m_MaxThreads(maxThreads < 1 ? 1 : maxThreads) {}

TaskManager::~TaskManager() { StopAllTasks(); }

int TaskManager::StartTask(std::shared_ptr<Task> task, int delayMs) {
    if (!task) return kResultInvalidParameters;
    // Joins finished workers first, since they would count against the limit below. It takes
    // m_Lock itself and so must run before the lock is taken here.
    ReapFinished();
    auto worker = std::make_unique<Worker>();
    worker->task = std::move(task);
    worker->delayMs = delayMs;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Stopped) return kResultInvalidState;
    if (static_cast<int>(m_Running.size()) >= m_MaxThreads) {
        m_Queued.push_back(std::move(worker));
        return kResultSuccess;
    }
    Launch(std::move(worker));
    return kResultSuccess;
}

// Called with m_Lock held.
void TaskManager::Launch(std::unique_ptr<Worker> worker) {
    Worker* raw = worker.get();
    m_Running.push_back(std::move(worker));
    // The caller's lock covers this assignment, so nobody can find the worker in the list and join
    // it before its thread is stored.
    raw->thread = std::thread(&TaskManager::RunWorker, this, raw);
}

void TaskManager::RunWorker(Worker* worker) {
    for (;;) {
        // The delay is spent on the worker's thread and occupies its place. An abort during it
        // skips DoRun, but the task is still marked done.
        if (worker->delayMs <= 0 || !worker->task->WaitForAbort(worker->delayMs)) {
            if (!worker->task->IsAborting()) worker->task->DoRun();
        }
        worker->task->MarkDone();
        // Hand this thread to the next queued task rather than ending it.
        std::lock_guard<std::mutex> lock(m_Lock);
        // Released under the lock, because StopAllTasks looks at this pointer under the same lock.
        worker->task.reset();
        if (m_Stopped || m_Queued.empty()) {
            worker->finished = true;
            return;
        }
        std::unique_ptr<Worker> next = std::move(m_Queued.front());
        m_Queued.pop_front();
        worker->task = std::move(next->task);
        worker->delayMs = next->delayMs;
    }
}

void TaskManager::ReapFinished() {
    std::list<std::unique_ptr<Worker>> done;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto it = m_Running.begin(); it != m_Running.end();) {
            if ((*it)->finished) {
                done.push_back(std::move(*it));
                it = m_Running.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined after m_Lock is released, so other callers are not held up while a thread ends.
    for (auto& worker : done) worker->thread.join();
}

void TaskManager::StopAllTasks() {
    std::list<std::unique_ptr<Worker>> running;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stopped = true;
        // Queued tasks never run, but whoever waits in WaitUntilDone must still be released.
        for (auto& queued : m_Queued) queued->task->MarkDone();
        m_Queued.clear();
        running.swap(m_Running);
        for (auto& worker : running) {
            // Null for a worker that has finished but was not reaped yet.
            if (worker->task) worker->task->Abort();
        }
    }
    // The lock must be free here, as each worker takes it once more before it ends. A task must
    // not call this itself: its thread would join itself.
    for (auto& worker : running) worker->thread.join();
}

int TaskManager::GetTaskCount() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    int count = static_cast<int>(m_Queued.size());
    for (const auto& worker : m_Running) count += worker->finished ? 0 : 1;
    return count;
}

}  // namespace tsm::upnp
