#pragma once
// For a case about what only a new process has (the first open of a database, a
// line said once per process, a text before it is installed): run by hand with
// other cases in one process, it runs again alone in a new process of the same
// program, whose verdict becomes the case's. Alone in its process, as CTest runs
// every case, it runs where it is.

namespace tsm::test {

// True when the case ran in a new process; the caller then returns.
bool RanInOwnProcess();

}  // namespace tsm::test

#define TSM_RUN_IN_OWN_PROCESS()                    \
    do {                                            \
        if (::tsm::test::RanInOwnProcess()) return; \
    } while (0)
