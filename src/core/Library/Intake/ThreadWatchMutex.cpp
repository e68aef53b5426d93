#include "core/Library/Intake/ThreadWatchMutex.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "common/RegisteredMessages.h"
#include "core/Library/Intake/LibraryLog.h"
#include "platform/os/DataFolder.h"
#include "platform/os/SharedSignal.h"

struct CThreadWatchMutex::Signal {
    int index;
    tsm::os::SharedSignal waiter;
};

namespace {

std::atomic<bool> s_Side{false};

// Index 0 stops a watcher, and only one of this process: the watchers waiting on it.
std::mutex s_StoppableLock;
std::set<CThreadWatchMutex*> s_Stoppable;

constexpr const char* kNamePrefix = "Global\\";

// Where the named signals of the data folder's programs meet.
std::string SignalsRoot() { return tsm::os::GetDataFolder() + "Signals"; }

// The signal's name as a folder: the name without its global prefix.
std::string FolderName(const std::string& name) {
    return name.rfind(kNamePrefix, 0) == 0 ? name.substr(std::strlen(kNamePrefix)) : name;
}

// The other program's signals a watcher also hears: those its own reaction or its
// owner's callback acts on. The desktop shows the server's renderer fetches (1) and
// folders (4, 6); the server publishes the containers the desktop changed (7).
bool HearsOtherSide(bool side, int index) {
    if (side) return index == 7;
    return index == 1 || index == 4 || index == 6;
}

}  // namespace

CThreadWatchMutex::CThreadWatchMutex(bool side, Callback callback, void* foldersWindow, void* devicesWindow,
                                     void* secondDevicesWindow)
    : m_FoldersWindow(foldersWindow),
      m_DevicesWindow(devicesWindow),
      m_SecondDevicesWindow(secondDevicesWindow),
      m_Callback(std::move(callback)),
      m_Wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    s_Side.store(side);
}

CThreadWatchMutex::~CThreadWatchMutex() {
    {
        std::lock_guard<std::mutex> guard(s_StoppableLock);
        s_Stoppable.erase(this);
    }
    Wake(&m_Closing);
    tsm::Thread::Stop();
    // The sockets leave their folders: raises from now on find nobody.
    m_Signals.clear();
    if (m_Wake >= 0) ::close(m_Wake);
}

std::string CThreadWatchMutex::GetMutexName(int index, bool side) {
    const int first = index == 0 ? 1 - static_cast<int>(side) : static_cast<int>(side);
    return "Global\\TesmarinMediaMutex_" + std::to_string(first) + "_" + std::to_string(index);
}

bool CThreadWatchMutex::Listen(int index, bool side) {
    const std::string name = GetMutexName(index, side);
    auto signal = std::make_unique<Signal>();
    signal->index = index;
    int error = 0;
    if (!signal->waiter.Open(SignalsRoot(), FolderName(name), &error)) {
        LIB_LOG(SEVERE, "CThreadWatchMutex::CreateMutexW", "Failed to CreateEvent: %d (%s)", error, name.c_str());
        return false;
    }
    m_Signals.push_back(std::move(signal));
    return true;
}

bool CThreadWatchMutex::CreateMutexW(int index) {
    if (index < 0 || index >= kSignals) return false;
    // The stop stays inside the process: another process of the same program, or of
    // another user on the same data folder, keeps its watcher.
    if (index == 0) {
        std::lock_guard<std::mutex> guard(s_StoppableLock);
        s_Stoppable.insert(this);
        return true;
    }
    const bool side = s_Side.load();
    if (!Listen(index, side)) return false;
    return !HearsOtherSide(side, index) || Listen(index, !side);
}

int CThreadWatchMutex::Start() {
    LIB_LOG(FINEST, "CThreadWatchMutex::Start", "Started mutex watching thread");
    if (m_Wake < 0) return -1;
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
    if (index == 0) {
        std::lock_guard<std::mutex> guard(s_StoppableLock);
        for (CThreadWatchMutex* watcher : s_Stoppable) watcher->Wake(&watcher->m_StopRaised);
        return;
    }
    const std::string name = GetMutexName(index, s_Side.load());
    int error = 0;
    // Nobody waiting on the name (no watcher of that side runs) is no failure.
    if (!tsm::os::SharedSignal::Raise(SignalsRoot(), FolderName(name), &error))
        LIB_LOG(SEVERE, "CThreadWatchMutex::TriggerMutex", "Failed to SetEvent: %d (%s)", error, name.c_str());
}

void CThreadWatchMutex::Wake(std::atomic<bool>* flag) {
    flag->store(true);
    if (m_Wake < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_Wake, &one, sizeof(one));
}

void CThreadWatchMutex::Run() {
    std::vector<pollfd> waits;
    for (const auto& signal : m_Signals) waits.push_back({signal->waiter.Fd(), POLLIN, 0});
    waits.push_back({m_Wake, POLLIN, 0});
    // Raised indexes not yet taken: raises of one index fold into one, and the
    // lowest goes first, whichever program raised them.
    uint32_t raised = 0;
    while (!m_Quit && !m_Closing) {
        uint64_t wakes;
        while (::read(m_Wake, &wakes, sizeof(wakes)) == sizeof(wakes)) {
        }
        if (m_StopRaised.exchange(false)) raised |= 1u;
        for (const auto& signal : m_Signals)
            if (signal->waiter.Take()) raised |= 1u << signal->index;
        if (raised == 0) {
            if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) {
                LIB_LOG(SEVERE, "CThreadWatchMutex::Run", "Waiting for mutexes returned with WAIT_FAILED state!");
                SetQuit();
            }
            continue;
        }
        const int index = __builtin_ctz(raised);
        raised &= ~(1u << index);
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
