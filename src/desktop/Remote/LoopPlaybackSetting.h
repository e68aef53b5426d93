#pragma once
// Whether a renderer's queue starts again after its last entry. The Loop
// command changes it (and stores it in the settings); every player thread reads
// it at each advance, so a change applies to the next one.

#include <atomic>

class CLoopPlaybackSetting {
public:
    static bool IsOn() { return Value().load(std::memory_order_relaxed); }
    static void Set(bool on) { Value().store(on, std::memory_order_relaxed); }

private:
    static std::atomic<bool>& Value() {
        static std::atomic<bool> on{true};
        return on;
    }
};
