#include "core/Database/Sql/ThreadId.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tsm::db {

namespace {
thread_local long t_OverrideId = 0;
// Asked for on every connection lookup, so read from the kernel once per thread.
// A forked child's thread has an id of its own: the copy it inherits is dropped.
thread_local long t_KernelId = 0;

void ForgetKernelIdInChild() { t_KernelId = 0; }
[[maybe_unused]] const int g_AtFork = ::pthread_atfork(nullptr, nullptr, &ForgetKernelIdInChild);
}  // namespace

long CurrentThreadId() {
    if (t_OverrideId) return t_OverrideId;
    if (!t_KernelId) t_KernelId = static_cast<long>(::syscall(SYS_gettid));
    return t_KernelId;
}

void OverrideThreadIdForTests(long id) { t_OverrideId = id; }

}  // namespace tsm::db
