#include "platform/runtime/FaultGuard.h"

#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace tsm {

namespace {

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kFaultCount = sizeof(kFaults) / sizeof(kFaults[0]);
struct sigaction s_Previous[kFaultCount];

// The guard the calling thread runs under; set only while guarded code runs.
thread_local sigjmp_buf* tl_Guard = nullptr;

void OnFault(int signal, siginfo_t* info, void*) {
    if (sigjmp_buf* guard = tl_Guard) {
        tl_Guard = nullptr;
        siglongjmp(*guard, signal);
    }
    // Not a guarded fault: the earlier disposition takes it. A fault repeats when
    // the handler returns; a signal sent by someone is sent again.
    for (size_t i = 0; i < kFaultCount; ++i)
        if (kFaults[i] == signal) ::sigaction(signal, &s_Previous[i], nullptr);
    if (info->si_code <= 0) ::raise(signal);
}

void InstallHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kFaultCount; ++i) ::sigaction(kFaults[i], &action, &s_Previous[i]);
    });
}

// An alternate signal stack for the thread, kept until the thread ends, unless
// the thread has one already.
class AlternateStack {
public:
    AlternateStack() {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
        const size_t size = std::max<size_t>(static_cast<size_t>(SIGSTKSZ), 64 * 1024);
        m_Memory = std::malloc(size);
        if (!m_Memory) return;
        stack_t stack{};
        stack.ss_sp = m_Memory;
        stack.ss_size = size;
        m_Installed = ::sigaltstack(&stack, nullptr) == 0;
    }
    ~AlternateStack() {
        if (m_Installed) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
        }
        std::free(m_Memory);
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    void* m_Memory = nullptr;
    bool m_Installed = false;
};

}  // namespace

bool FaultGuard::Run(const std::function<void()>& work) {
    InstallHandler();
    static thread_local AlternateStack stack;
    sigjmp_buf guard;
    sigjmp_buf* const outer = tl_Guard;
    // The signal mask is saved with the place, so that the fault's signal, blocked
    // while its handler runs, is open again afterwards.
    if (sigsetjmp(guard, 1) != 0) {
        tl_Guard = outer;
        return false;
    }
    tl_Guard = &guard;
    try {
        work();
    } catch (...) {
        tl_Guard = outer;
        throw;
    }
    tl_Guard = outer;
    return true;
}

}  // namespace tsm
