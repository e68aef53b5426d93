#pragma once
// Milliseconds from a clock that never goes back (not the wall clock, which the
// user or NTP may set). Only differences between two readings mean anything.

namespace tsm {

long long GetTickCount64();
// Sleeps at least that long, resuming after signals; 0 or less only yields.
void SleepMs(int milliseconds);

}  // namespace tsm
