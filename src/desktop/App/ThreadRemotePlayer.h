#pragma once
// The playback thread of one renderer, as the application keeps it: a device id,
// a stop request that wakes every wait of the thread at once, and an end that the
// owner can wait for with a time limit. The playback itself comes with the remote
// player (RunPlayback).

#include <cstdint>

#include "platform/runtime/Event.h"
#include "platform/runtime/Thread.h"

class CThreadRemotePlayer : public tsm::Thread {
public:
    explicit CThreadRemotePlayer(int64_t deviceID) : m_DeviceID(deviceID) {}
    ~CThreadRemotePlayer() override { Stop(); }

    int64_t GetDeviceID() const { return m_DeviceID; }
    // Asks the thread to end; its waits (on a renderer's answer, up to 30 s) end now.
    void RequestStop() { SignalQuit(); }
    // True once the thread has ended (or never started), within the time.
    bool WaitEnded(int timeoutMs) { return m_Ended.Wait(timeoutMs); }
    void MarkNotStarted() { m_Ended.Set(); }

protected:
    virtual void RunPlayback() = 0;
    // Waits up to the time for the renderer; false when a stop was requested.
    bool WaitOrQuit(int timeoutMs) { return !WaitForQuit(timeoutMs); }

private:
    void Run() final {
        RunPlayback();
        m_Ended.Set();
    }

    int64_t m_DeviceID;
    tsm::Event m_Ended{true, false};
};
