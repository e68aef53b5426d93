#pragma once
// What a media-server device asks of the program that runs it: the device model
// for renderer recognition, the transcoders thread for the files it serves, and
// the signal by which it tells the program's watcher that something changed.
// The server program implements it with its own objects; tests with theirs.

#include <cstdint>

class CDevices;
class CThreadTranscoders;

class CMediaServerHost {
public:
    // Signals inside one program: 1 a renderer fetched the description (devices
    // changed); 7 and 8 library containers changed.
    static constexpr uint32_t kSignalDevices = 1;
    static constexpr uint32_t kSignalContainersDesktop = 7;
    static constexpr uint32_t kSignalContainersServer = 8;

    virtual ~CMediaServerHost() = default;
    virtual CDevices* GetDevices() = 0;
    // Null while no transcoders thread runs.
    virtual CThreadTranscoders* GetThreadTranscoders() = 0;
    // Wakes the program's watcher for that signal; ignored when none runs.
    virtual void TriggerMutex(uint32_t index) = 0;
};
