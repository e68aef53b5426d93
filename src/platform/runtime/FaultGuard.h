#pragma once
// Runs code that may fault on hostile input (a library parsing a file of the
// user's) so that a processor fault ends that code only, not the program.
//
// A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) raised on the calling thread while the
// code runs returns to Run, which reports it; the frames in between are abandoned
// without their destructors, so the guarded code must not take locks or own
// anything that has to be given back: the caller holds those outside the guard.
// Each guarded thread gets an alternate signal stack, so that a stack overflow is
// caught too. A fault anywhere else goes to the disposition that was in place
// before the first guard, as if no guard existed.

#include <functional>

namespace tsm {

class FaultGuard {
public:
    // True when `work` returned; false when a fault stopped it. Exceptions pass through.
    static bool Run(const std::function<void()>& work);
};

}  // namespace tsm
