#include "core/Library/Intake/ThreadWatchMutex.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "common/RegisteredMessages.h"
#include "core/Library/Intake/LibraryLog.h"

struct CThreadWatchMutex::Signal {
    bool raised = false;
};

namespace {

// Every signal of the process, by name, under one lock; the condition wakes the
// watchers, each of which looks only at its own nine.
struct SignalBoard {
    std::mutex lock;
    std::condition_variable raised;
    std::map<std::string, std::weak_ptr<CThreadWatchMutex::Signal>> byName;
};

SignalBoard& Board() {
    static SignalBoard board;
    return board;
}

std::atomic<bool> s_Side{false};

}  // namespace

CThreadWatchMutex::CThreadWatchMutex(bool side, Callback callback, void* foldersWindow, void* devicesWindow,
                                     void* secondDevicesWindow)
    : m_FoldersWindow(foldersWindow),
      m_DevicesWindow(devicesWindow),
      m_SecondDevicesWindow(secondDevicesWindow),
      m_Callback(std::move(callback)) {
    s_Side.store(side);
}

CThreadWatchMutex::~CThreadWatchMutex() {
    {
        std::lock_guard<std::mutex> guard(Board().lock);
        m_Closing = true;
    }
    Board().raised.notify_all();
    tsm::Thread::Stop();
    std::lock_guard<std::mutex> guard(Board().lock);
    for (auto& event : m_Events) event.reset();
    for (auto entry = Board().byName.begin(); entry != Board().byName.end();)
        entry = entry->second.expired() ? Board().byName.erase(entry) : std::next(entry);
}

std::string CThreadWatchMutex::GetMutexName(int index, bool side) {
    const int first = index == 0 ? 1 - static_cast<int>(side) : static_cast<int>(side);
    return "Global\\TesmarinMediaMutex_" + std::to_string(first) + "_" + std::to_string(index);
}

bool CThreadWatchMutex::CreateMutexW(int index) {
    if (index < 0 || index >= kSignals) return false;
    const std::string name = GetMutexName(index, s_Side.load());
    std::lock_guard<std::mutex> guard(Board().lock);
    std::shared_ptr<Signal> signal = Board().byName[name].lock();
    if (!signal) {
        signal = std::make_shared<Signal>();
        Board().byName[name] = signal;
    }
    m_Events[index] = signal;
    return true;
}

int CThreadWatchMutex::Start() {
    LIB_LOG(FINEST, "CThreadWatchMutex::Start", "Started mutex watching thread");
    for (int index = 0; index < kSignals; ++index)
        if (!CreateMutexW(index)) return -1;
    return tsm::Thread::Start() ? 0 : -1;
}

void CThreadWatchMutex::Stop() {
    LIB_LOG(FINEST, "CThreadWatchMutex::Stop", "Stopped mutex watching thread");
    tsm::Thread::Wait();
}

void CThreadWatchMutex::SetQuit() { m_Quit = true; }

void CThreadWatchMutex::TriggerMutex(int index) {
    const std::string name = GetMutexName(index, s_Side.load());
    {
        std::lock_guard<std::mutex> guard(Board().lock);
        auto found = Board().byName.find(name);
        if (found == Board().byName.end()) return;  // no watcher of that side: nothing to tell
        std::shared_ptr<Signal> signal = found->second.lock();
        if (!signal) return;
        signal->raised = true;
    }
    Board().raised.notify_all();
}

void CThreadWatchMutex::Run() {
    while (!m_Quit) {
        int index = -1;
        {
            std::unique_lock<std::mutex> lock(Board().lock);
            Board().raised.wait(lock, [&] {
                if (m_Closing) return true;
                for (int i = 0; i < kSignals; ++i)
                    if (m_Events[i]->raised) {
                        index = i;
                        return true;
                    }
                return false;
            });
            if (index < 0) break;  // the object is being deleted
            m_Events[index]->raised = false;
        }
        if (m_Callback) m_Callback(static_cast<uint32_t>(index));
        React(index);
    }
    LIB_LOG(FINEST, "CThreadWatchMutex::Run", "Stopped mutex watching thread");
}

void CThreadWatchMutex::React(int index) {
    switch (index) {
        case 0:
            SetQuit();
            break;
        case 1:
            tsm::msg::PostToWindow(m_DevicesWindow, msgUpdateDevices);
            tsm::msg::PostToWindow(m_SecondDevicesWindow, msgUpdateDevices);
            break;
        case 4:
        case 6:
            tsm::msg::PostToWindow(m_FoldersWindow, msgUpdateFolders);
            break;
        default:
            break;
    }
}
