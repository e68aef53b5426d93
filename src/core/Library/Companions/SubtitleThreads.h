#pragma once
// The subtitle threads that run on after the file worker that started them. The
// program's stop closes every thread's database connections, so before that it
// asks them to end and waits for them.

#include <atomic>

class CSubtitleThreads {
public:
    // A thread is counted from its construction to its destruction, with the flag
    // that asks it to end (a conversion under way stops at once when it reads it).
    static void Enter(std::atomic<bool>* stop);
    static void Leave(std::atomic<bool>* stop);

    // Asks every counted thread to end and waits until none is left, at most the
    // time given; false when some still run.
    static bool StopAll(int timeoutMs);
    static int Count();
};
