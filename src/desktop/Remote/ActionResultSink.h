#pragma once
// Whoever sent a renderer action and waits for its answer (a remote-player
// thread): the media controller's answer handlers store the result code there
// and wake it. It is the user data of the action.

class CActionResultSink {
public:
    virtual ~CActionResultSink() = default;
    virtual void SetResult(int result) = 0;
    virtual void SignalResult() = 0;
    // A Stop answer ends the file that was playing.
    virtual void ClearCurrentFile() {}
};
