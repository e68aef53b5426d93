// The guard around code that may fault: the fault ends the guarded code only,
// and the program's own faults still end the program as they did before.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <stdexcept>
#include <thread>

#include "platform/runtime/FaultGuard.h"

namespace {

void WriteToAnInaccessiblePage() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

TEST(FaultGuardDeathTest, AGuardedFaultEndsItsCodeAndAnyOtherStillEndsTheProgram) {
    // On a thread of its own, as the library's readers run, and twice on one thread.
    bool first = true, second = true;
    std::thread reader([&] {
        first = tsm::FaultGuard::Run(WriteToAnInaccessiblePage);
        second = tsm::FaultGuard::Run(WriteToAnInaccessiblePage);
    });
    reader.join();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(tsm::FaultGuard::Run([] {}));
    EXPECT_THROW(tsm::FaultGuard::Run([] { throw std::runtime_error("thrown"); }), std::runtime_error);
    // Outside a guard, after guards ran and one ended by an exception, a fault is the
    // program's end as it always was.
    EXPECT_DEATH(WriteToAnInaccessiblePage(), "");
}

}  // namespace
