#include "core/Database/Sql/ThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace tsm::db {

namespace {
thread_local long t_OverrideId = 0;
}

long CurrentThreadId() { return t_OverrideId ? t_OverrideId : static_cast<long>(::syscall(SYS_gettid)); }

void OverrideThreadIdForTests(long id) { t_OverrideId = id; }

}  // namespace tsm::db
