#pragma once
// The one thread of a program that turns raised signals into reactions. Nine
// signals, index 0 to 8, each named as the program's named events are named;
// any thread of the program raises one with the static TriggerMutex, which needs
// no watcher object. The watcher calls its owner's callback with the index and
// then posts the window messages the index calls for:
//   0 stop the watcher; 1 a renderer fetched the description (devices windows);
//   3/4 folders inserted, 5/6 folders changed (desktop/server; the server's 4 and
//   6 go to the folders window); 7/8 library containers changed (desktop/server).
//
// The signals 1 to 8 are shared by the programs working on one data folder
// (sockets in its "Signals" folder, see tsm::os::SharedSignal): a raised index
// reaches every watcher waiting on its name, in this program or the other, and is
// dropped when none waits. Index 0 (stop) stays inside the process that raises it:
// it ends that process's watchers only, never one of another process of the same
// program (a second desktop user's, say). Each watcher waits on its own side's nine names and on those of the
// other program's signals it acts on (the desktop: the server's 1, 4 and 6; the
// server: the desktop's 7). Raises of one index before the watcher takes it fold
// into one, and the lowest raised index is taken first.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Thread.h"

class CThreadWatchMutex : public tsm::Thread {
public:
    static constexpr int kSignals = 9;
    // The desktop's library containers changed (its tree and lists read them again).
    static constexpr int kDesktopLibraryChanged = 7;
    using Callback = std::function<int(uint32_t index)>;

    // `side` is 1 in the server program, 0 in the desktop program; it is kept for
    // the whole process (signals raised before any watcher exists use side 0).
    CThreadWatchMutex(bool side, Callback callback, void* foldersWindow, void* devicesWindow,
                      void* secondDevicesWindow);
    ~CThreadWatchMutex() override;

    // Starts waiting on the signals and starts the thread: 0, or -1 when a signal
    // cannot be waited on (no right to write the data folder) or the thread cannot start.
    int Start();
    // Waits for the thread without asking it to end: raise index 0 first.
    void Stop();
    void SetQuit();
    // Starts waiting on the names of the index this watcher hears.
    bool CreateMutexW(int index);

    static void TriggerMutex(int index);
    static std::string GetMutexName(int index, bool side);

    struct Signal;  // one name waited on, with the index it stands for

protected:
    void Run() override;

private:
    void React(int index);
    bool Listen(int index, bool side);
    // Sets the flag and wakes the thread out of its wait.
    void Wake(std::atomic<bool>* flag);

    std::atomic<bool> m_Quit{false};
    std::vector<std::unique_ptr<Signal>> m_Signals;
    void* m_FoldersWindow;
    void* m_DevicesWindow;
    void* m_SecondDevicesWindow;
    Callback m_Callback;
    std::atomic<bool> m_Closing{false};     // the destructor asks the thread to leave its wait
    std::atomic<bool> m_StopRaised{false};  // index 0 was raised in this process
    int m_Wake;                             // wakes the thread out of its wait
};
