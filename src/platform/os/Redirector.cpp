#include "platform/os/Redirector.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <system_error>

extern char** environ;

namespace {

constexpr size_t kPieceSize = 10239;

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int NiceOfPriorityClass(unsigned priorityClass, bool* known) {
    *known = true;
    switch (priorityClass) {
        case CRedirector::kIdlePriorityClass:
            return 19;
        case CRedirector::kBelowNormalPriorityClass:
            return 10;
        case CRedirector::kNormalPriorityClass:
            return 0;
        case CRedirector::kAboveNormalPriorityClass:
            return -5;
        case CRedirector::kHighPriorityClass:
            return -10;
        default:
            *known = false;
            return 0;
    }
}

unsigned PriorityClassOfNice(int nice) {
    if (nice >= 15) return CRedirector::kIdlePriorityClass;
    if (nice >= 5) return CRedirector::kBelowNormalPriorityClass;
    if (nice > -3) return CRedirector::kNormalPriorityClass;
    if (nice > -8) return CRedirector::kAboveNormalPriorityClass;
    return CRedirector::kHighPriorityClass;
}

// Windows thread priorities (-15 idle ... 2 highest) as nice steps of the reader thread.
int NiceOfThreadPriority(int priority) {
    const int nice = -priority * 5;
    return nice > 19 ? 19 : (nice < -20 ? -20 : nice);
}

// Through the system call: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int OpenPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool Readable(int fd, int timeoutMs) {
    if (fd < 0) return false;
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR));
}

// In the child between fork and exec: only calls that are safe in a copy of a
// threaded process. The error of a start that failed goes back through the pipe.
[[noreturn]] void ExecChild(char* const* arguments, int input, int output, pid_t parent, int errorWrite,
                            int maxDescriptor) {
    ::setpgid(0, 0);
    // The child goes with the program, also when the program is killed: an encoder
    // left behind would write on beside the one a restarted program starts. (The
    // signal follows the starting thread, which waits for its child to end.)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    int error = 0;
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) error = errno;
    // Nothing of ours (database files, sockets) reaches the child, whoever opened it.
    if (error == 0 && ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd < maxDescriptor; ++fd)
            if (fd != errorWrite) ::close(fd);
    if (error == 0) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        for (int signal = 1; signal < NSIG; ++signal)
            if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(arguments[0], arguments, environ);
        error = errno;
    }
    while (::write(errorWrite, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Starts the program in a process group of its own, with the pipe ends as its
// standard descriptors. 0, or the error of the start (the child is then reaped).
int SpawnChild(const std::vector<char*>& arguments, int input, int output, pid_t& child) {
    int errors[2] = {-1, -1};
    if (::pipe2(errors, O_CLOEXEC) != 0) return errno;
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int maxDescriptor = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;
    const pid_t parent = ::getpid();
    // No handler of ours may run in the child's copy of the program before the
    // child has set every signal back to its default.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    child = ::fork();
    if (child == 0) ExecChild(arguments.data(), input, output, parent, errors[1], maxDescriptor);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(errors[1]);
    if (child < 0) {
        ::close(errors[0]);
        return forkError;
    }
    // Set here too, so that the group exists before anyone signals it.
    ::setpgid(child, child);
    // The pipe closes at the exec: until then the child is not yet the program.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(errors[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(errors[0]);
    if (got == static_cast<ssize_t>(sizeof error) && error != 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        child = -1;
        return error;
    }
    return 0;
}

}  // namespace

CRedirector::CRedirector() = default;

CRedirector::~CRedirector() { CRedirector::StopChildProcess(); }

void CRedirector::OnChildOutput(const char*) {}

void CRedirector::OnChildError(const char*) {}

bool CRedirector::StartChildProcess(const std::vector<std::string>& argv) {
    StopChildProcess();
    // out[0], out[1], in[0], in[1]
    int fds[4] = {-1, -1, -1, -1};
    if (argv.empty() || argv[0].empty()) {
        LaunchFailed(EINVAL, fds);
        return false;
    }
    if (::pipe2(fds, O_CLOEXEC) != 0 || ::pipe2(fds + 2, O_CLOEXEC) != 0) {
        LaunchFailed(errno, fds);
        return false;
    }

    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    pid_t child = -1;
    const int spawnError = SpawnChild(arguments, fds[2], fds[1], child);
    if (spawnError != 0) {
        LaunchFailed(spawnError, fds);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_ChildLock);
        m_Child = child;
        m_ChildPidFd = OpenPidFd(child);  // -1 on old kernels: then the reader polls
        m_ChildStarted = true;
        m_Suspended = false;
    }
    bool known = false;
    const int nice = NiceOfPriorityClass(m_ChildPriorityClass, &known);
    if (nice != 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(child), nice);

    CloseFd(fds[1]);
    CloseFd(fds[2]);
    m_OutputRead = fds[0];
    m_InputWrite = fds[3];
    fds[0] = fds[3] = -1;
    ::fcntl(m_OutputRead, F_SETFL, ::fcntl(m_OutputRead, F_GETFL) | O_NONBLOCK);

    m_StopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_StopEvent < 0) {
        const int error = errno;
        TerminateChild();
        LaunchFailed(error, fds);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_ReaderLock);
        m_ReaderDone = false;
    }
    try {
        m_Reader = std::thread(&CRedirector::OutputThread, this);
    } catch (const std::system_error& failure) {
        {
            std::lock_guard<std::mutex> guard(m_ReaderLock);
            m_ReaderDone = true;
        }
        // A child nobody reads from would block on its first full pipe.
        TerminateChild();
        LaunchFailed(failure.code().value(), fds);
        return false;
    }
    m_ReaderId = m_Reader.get_id();
    return true;
}

void CRedirector::LaunchFailed(int error, int fds[4]) {
    char text[64];
    std::snprintf(text, sizeof(text), "Redirect console error: %x\r\n", static_cast<unsigned>(error));
    OnChildError(text);
    for (int i = 0; i < 4; ++i) CloseFd(fds[i]);
    StopChildProcess();
    errno = error;
}

void CRedirector::StopChildProcess() {
    if (m_Reader.joinable()) {
        const uint64_t one = 1;
        if (m_StopEvent >= 0 && ::write(m_StopEvent, &one, sizeof(one)) < 0) {
            // The counter cannot overflow at one write per stop; nothing to do.
        }
        if (std::this_thread::get_id() == m_Reader.get_id()) {
            // Called from inside a callback: the reader ends when it returns, and the
            // owner's next stop (at the latest the destructor) joins it and closes the rest.
            return;
        }
        if (!WaitForReader(5000)) OnChildError("The redir thread is dead\r\n");
        // A thread cannot be killed safely here: wait for the callback that holds it.
        m_Reader.join();
    }
    m_ReaderId = std::thread::id();
    CloseFd(m_StopEvent);
    CloseFd(m_InputWrite);
    CloseFd(m_OutputRead);
    ReleaseChild();
}

void CRedirector::ReleaseChild() {
    std::lock_guard<std::mutex> guard(m_ChildLock);
    CloseFd(m_ChildPidFd);
    if (m_Child < 0) return;
    const pid_t child = m_Child;
    m_Child = -1;
    if (::waitpid(child, nullptr, WNOHANG) == 0) {
        // Still running: reap it whenever it ends, so it never stays a zombie.
        try {
            std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
        } catch (const std::system_error&) {
        }
    }
}

void CRedirector::TerminateChild() {
    std::lock_guard<std::mutex> guard(m_ChildLock);
    if (m_Child >= 0) ::kill(-m_Child, SIGKILL);
}

bool CRedirector::SetReaderPriority(int priority, unsigned* error) {
    if (error) *error = 0;
    m_ReaderPriority = priority;
    return true;
}

bool CRedirector::SetChildPriorityClass(unsigned priorityClass, unsigned* error) {
    if (error) *error = 0;
    m_ChildPriorityClass = priorityClass;
    std::lock_guard<std::mutex> guard(m_ChildLock);
    if (m_Child < 0) return true;
    bool known = false;
    const int nice = NiceOfPriorityClass(priorityClass, &known);
    if (!known) {
        if (error) *error = EINVAL;
        return false;
    }
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(m_Child));
    if (current == -1 && errno != 0) {
        if (error) *error = static_cast<unsigned>(errno);
        return false;
    }
    if (current != nice && ::setpriority(PRIO_PROCESS, static_cast<id_t>(m_Child), nice) != 0) {
        if (error) *error = static_cast<unsigned>(errno);
        return false;
    }
    return true;
}

unsigned CRedirector::GetChildPriorityClass() const {
    std::lock_guard<std::mutex> guard(m_ChildLock);
    if (m_Child < 0) return m_ChildPriorityClass;
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(m_Child));
    if (current == -1 && errno != 0) return 0;
    return PriorityClassOfNice(current);
}

bool CRedirector::GetChildExitCode(int* code) {
    {
        std::lock_guard<std::mutex> guard(m_ChildLock);
        if (m_Child < 0) return false;
    }
    int ended = kStillActive;
    if (!ChildHasEnded(&ended)) ended = kStillActive;
    if (code) *code = ended;
    return true;
}

bool CRedirector::ChildHasEnded(int* code) {
    std::lock_guard<std::mutex> guard(m_ChildLock);
    if (m_Child < 0) return false;
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped by the stop, so its pid stays ours until then.
    if (::waitid(P_PID, static_cast<id_t>(m_Child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return false;
    if (code) *code = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

int CRedirector::SuspendChild() {
    std::lock_guard<std::mutex> guard(m_ChildLock);
    if (!m_ChildStarted || m_Suspended || m_Child < 0) return -1;
    if (::kill(-m_Child, SIGSTOP) != 0) return -1;
    m_Suspended = true;
    return 0;
}

int CRedirector::ResumeChild() {
    std::lock_guard<std::mutex> guard(m_ChildLock);
    if (!m_ChildStarted || !m_Suspended || m_Child < 0) return -1;
    if (::kill(-m_Child, SIGCONT) != 0) return -1;
    m_Suspended = false;
    return 1;
}

pid_t CRedirector::GetChildProcessId() const {
    std::lock_guard<std::mutex> guard(m_ChildLock);
    return m_Child;
}

bool CRedirector::WaitForReader(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(m_ReaderLock);
    return m_ReaderEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_ReaderDone; });
}

bool CRedirector::StopRequested() const { return Readable(m_StopEvent, 0); }

void CRedirector::OutputThread() {
    if (m_ReaderPriority != 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), NiceOfThreadPriority(m_ReaderPriority));
    int pidFd;
    {
        std::lock_guard<std::mutex> guard(m_ChildLock);
        pidFd = m_ChildPidFd;
    }
    for (;;) {
        if (ReadChildOutput() <= 0 || StopRequested()) break;
        pollfd waits[3] = {{pidFd, POLLIN, 0}, {m_StopEvent, POLLIN, 0}, {m_OutputRead, POLLIN, 0}};
        const int ready = ::poll(waits, 3, static_cast<int>(m_WaitTime));
        const bool ended = pidFd >= 0 ? (ready > 0 && waits[0].revents != 0) : ChildHasEnded(nullptr);
        if (ended) {
            // Whatever the child wrote last. The rest of its process group, killed
            // with it, may still be on its way out: give it one wait time. A pipe
            // that another process still holds open then ends the thread without
            // the end line.
            if (ReadChildOutput() > 0 && Readable(m_OutputRead, static_cast<int>(m_WaitTime))) ReadChildOutput();
            break;
        }
        if (ready > 0 && waits[1].revents != 0) break;
    }
    std::lock_guard<std::mutex> guard(m_ReaderLock);
    m_ReaderDone = true;
    m_ReaderEnded.notify_all();
}

int CRedirector::ReadChildOutput() {
    if (m_OutputRead < 0) return -1;
    char buffer[kPieceSize + 1];
    for (;;) {
        const ssize_t count = ::read(m_OutputRead, buffer, kPieceSize);
        if (count > 0) {
            buffer[count] = '\0';
            OnChildOutput(buffer);
            // A child that writes without pause must not keep the reader from its stop event.
            if (StopRequested()) return 1;
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return 1;
        break;
    }
    // The pipe has broken: every writer has gone. The child closes its end as it
    // exits, so give it a moment to be counted as ended.
    int code = -1;
    {
        int pidFd;
        {
            std::lock_guard<std::mutex> guard(m_ChildLock);
            pidFd = m_ChildPidFd;
        }
        if (pidFd >= 0) Readable(pidFd, static_cast<int>(m_WaitTime));
        if (!ChildHasEnded(&code)) code = -1;
    }
    char line[96];
    std::snprintf(line, sizeof(line), "\r\n>=<TesmarinMedia>=<: Child process ended with code: %ld\r\n",
                  static_cast<long>(code));
    OnChildOutput(line);
    return 0;
}

std::string CRedirector::RenderCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& argument : argv) {
        if (!line.empty()) line += ' ';
        if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
            line += argument;
            continue;
        }
        line += '"';
        for (char c : argument) {
            if (c == '"') line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}
