#pragma once
// The State codes of the helper database's transcode tasks, as stored: the server's
// transcoders and the desktop's queue read and write them.

struct TranscodeTaskState {
    static constexpr int kQueued = 1, kStarting = 2, kRunning = 3, kPaused = 4, kFailed = 5;
    static constexpr int kStopRequested = 6, kDone = 7, kResumeRequested = 8, kHeld = 9;
};
