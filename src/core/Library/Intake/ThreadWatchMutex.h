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
// The signals live inside the process: a raised index reaches only the watchers of
// this program whose signal has that name. Raises of one index before the watcher
// takes it fold into one, and the lowest raised index is taken first.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

    // Creates the nine signals (or joins those a watcher of the same side made) and
    // starts the thread: 0, or -1 when the thread cannot start.
    int Start();
    // Waits for the thread without asking it to end: raise index 0 first.
    void Stop();
    void SetQuit();
    bool CreateMutexW(int index);

    static void TriggerMutex(int index);
    static std::string GetMutexName(int index, bool side);

    struct Signal;  // one named signal, shared by the watchers that hold its name

protected:
    void Run() override;

private:
    void React(int index);

    std::atomic<bool> m_Quit{false};
    std::shared_ptr<Signal> m_Events[kSignals];
    void* m_FoldersWindow;
    void* m_DevicesWindow;
    void* m_SecondDevicesWindow;
    Callback m_Callback;
    bool m_Closing = false;  // the destructor asks the thread to leave its wait
};
