#pragma once
// What a remote-player thread tells the user: an error dialog (two string ids),
// the entry now playing, what it waits for the renderer to do and that its state changed. Called from the players' own
// threads and the UPnP stack's; the program's form hands both to the interface thread and returns at once.

#include <cstdint>

class CRemotePlayerUi {
public:
    virtual ~CRemotePlayerUi() = default;
    virtual void ShowError(int instructionId, int contentId) = 0;
    // State 2: the file plays on that device; 0: it no longer does.
    virtual void SetFileState(int64_t fileID, int64_t deviceID, int state) = 0;
    // A string id of what the device's thread waits for; 0 when it waits for nothing.
    virtual void SetProgress(int64_t deviceID, int stringId) { (void)deviceID, (void)stringId; }
    // The renderer's transport or mute state, or whether its queue plays, differs from
    // what the thread last told: the commands that follow it are to be looked at again.
    virtual void StateChanged(int64_t deviceID) { (void)deviceID; }
};
