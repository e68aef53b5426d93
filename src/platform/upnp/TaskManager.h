#pragma once
// Runs tasks on threads of their own, up to a cap; tasks beyond it wait their
// turn. A task may start after a delay. Stopping aborts every task, waits for
// their threads and refuses new tasks.

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/upnp/Task.h"

namespace tsm::upnp {

class TaskManager {
public:
    explicit TaskManager(int maxThreads = 32);
    ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // kResultInvalidParameters for a null task, kResultInvalidState once stopped.
    int StartTask(std::shared_ptr<Task> task, int delayMs = 0);
    void StopAllTasks();
    int GetTaskCount() const;

private:
    struct Worker {
        std::shared_ptr<Task> task;
        int delayMs = 0;
        std::thread thread;
        bool finished = false;
    };

    void Launch(std::unique_ptr<Worker> worker);
    void RunWorker(Worker* worker);
    void ReapFinished();

    const int m_MaxThreads;
    mutable std::mutex m_Lock;
    bool m_Stopped = false;
    std::list<std::unique_ptr<Worker>> m_Running;
    std::deque<std::unique_ptr<Worker>> m_Queued;
};

}  // namespace tsm::upnp
