/*
 * Starts programs with posix_spawn, either waiting for their output and exit code or leaving them
 * to run detached. A waited run reads the child's output through a pipe until it closes, then
 * polls for the exit, both against one deadline and one cancel check. When either gives up, the
 * child's process group is killed and the child reaped. A detached start only reports whether the
 * spawn worked and leaves the reaping to a thread. Both ways add to one process-wide counter.
 */
#include "platform/os/SpawnCommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/runtime/Tick.h"

extern char** environ;

namespace tsm::os {

namespace {

std::atomic<unsigned long long> s_Started{0};

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_Fd(fd) {}
    ~Fd() { Reset(); }
    // A copy would close the same number twice, perhaps after it had been given to another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_Fd; }
    void Reset() {
        if (m_Fd >= 0) ::close(m_Fd);
        m_Fd = -1;
    }

private:
    int m_Fd;
};

constexpr int kCancelPollMs = 50;

// Waits for the child until the deadline; false when it is still running then.
bool WaitUntil(pid_t pid, long long deadline, int& status, int& error, const std::function<bool()>& cancelled) {
    for (;;) {
        if (cancelled && cancelled()) return false;
        const pid_t rc = ::waitpid(pid, &status, WNOHANG);
        if (rc == pid) return true;
        // A failed waitpid also ends the wait as true, with error set: there is no child left to
        // kill, and Run returns -1 on seeing the error.
        if (rc < 0 && errno != EINTR) {
            error = errno;
            return true;
        }
        // Checked after waitpid, so a child that has already ended counts as finished even at the
        // deadline.
        if (tsm::GetTickCount64() >= deadline) return false;
        tsm::SleepMs(5);
    }
}

// Reads the child's output until it closes the pipe or the time runs out.
bool Drain(int fd, std::string& output, long long deadline, const std::function<bool()>& cancelled) {
    char buffer[4096];
    for (;;) {
        // Taken anew on each round, so a child that keeps writing small pieces cannot stretch the
        // limit.
        const long long left = deadline - tsm::GetTickCount64();
        if (left <= 0 || (cancelled && cancelled())) return false;
        struct pollfd poller = {fd, POLLIN, 0};
        // With a cancel check the wait is cut into slices: with 10000 ms left poll gets 50, with
        // 30 left it gets 30. Without one it gets the whole 10000.
        const int ready =
            ::poll(&poller, 1, static_cast<int>(cancelled && left > kCancelPollMs ? kCancelPollMs : left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        if (ready < 0) return true;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        // Reading goes on past the cap, or the child would block on a full pipe. Sixteen full
        // reads of 4096 bytes reach 65536; from then on room is 0 and the bytes are dropped.
        const size_t room = SpawnCommandRunner::kMaxOutput - output.size();
        output.append(buffer, static_cast<size_t>(got) < room ? static_cast<size_t>(got) : room);
    }
}

}  // namespace

int SpawnCommandRunner::Run(const std::vector<std::string>& argv, std::string& output, int& error) {
    output.clear();
    error = 0;
    if (argv.empty()) {
        error = EINVAL;
        return -1;
    }
    int pipeFds[2];
    // Close-on-exec keeps both ends out of the child; the copies dup2 makes on its standard
    // streams do not carry the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    if (m_ErrorsInOutput)
        posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child starts with default signal handling and nothing blocked, whatever this process set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Signals with a handler return to their default at exec by themselves, but an ignored one
    // stays ignored, so SIGPIPE has to be named.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A group of its own, so that ending it ends what it started too (a script's children).
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> args;
    // The pointers lead into argv's own strings, which must stay unchanged until the spawn
    // returns.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    ++s_Started;
    // No PATH search: args[0] has to be a path. The error comes back as the return value, not in
    // errno.
    const int spawned = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Our own write end has to go before the reading starts: the pipe reports its end only when
    // every copy of that end is closed.
    writeEnd.Reset();
    if (spawned != 0) {
        error = spawned;
        return -1;
    }

    const long long deadline = tsm::GetTickCount64() + m_TimeoutMs;
    int status = 0;
    // Output first, exit second: a child with more to write than the pipe holds could not exit
    // while nobody reads.
    bool finished =
        Drain(readEnd.Get(), output, deadline, m_Cancelled) && WaitUntil(pid, deadline, status, error, m_Cancelled);
    if (!finished) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // The cancel check is asked once more to tell the two causes apart, so it should stay true
        // once it has been.
        error = m_Cancelled && m_Cancelled() ? ECANCELED : ETIMEDOUT;
        return -1;
    }
    if (error != 0) return -1;
    if (!WIFEXITED(status)) {
        error = ECHILD;
        return -1;
    }
    return WEXITSTATUS(status);
}

unsigned long long SpawnCommandRunner::StartedCount() { return s_Started.load(); }

int SpawnCommandRunner::StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return EINVAL;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing this process holds open (locks, sockets) may live on in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A new session takes the place of the process group used in Run: the child leaves this
    // process's terminal and its signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    ++s_Started;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return spawned;
    // No zombie while this process runs on; after it ends the child is init's.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

}  // namespace tsm::os
