#pragma once
// The id the per-thread connection maps are keyed by: the kernel's thread id.

namespace tsm::db {

long CurrentThreadId();

// Makes the calling thread report this id instead (0 restores the real one), so
// tests can show what happens when Linux hands a dead thread's id to a new thread.
void OverrideThreadIdForTests(long id);

}  // namespace tsm::db
