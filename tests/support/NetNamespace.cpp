/*
 * Builds the test network by running the ip tool and starts the helper programs that use it. Every
 * child goes through Spawn, which gives it its own process group and a pipe; RunProcess collects
 * the output until the end or a deadline, while PeerProcess leaves that to a reader thread. The
 * process must be in its private namespace before a PeerNamespace is built, since the veth pair's
 * near end is created in the current one. Sockets for the peer's side are made by a short-lived
 * thread that enters the peer's namespace and hands back the descriptor.
 */
#include "support/NetNamespace.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

extern char** environ;

namespace tsm::test {

namespace {

using Clock = std::chrono::steady_clock;

// True only when ip could be started and exited with 0 within ten seconds; its output is dropped.
bool Ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, 10000).exitCode == 0;
}

// Starts argv in its own process group with stdout and stderr on a pipe; the
// pipe's read end goes to outFd. The child's pid, or -1.
int Spawn(const std::vector<std::string>& argv, int& outFd) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the program except for the copies made on 1 and 2
    // below. Otherwise an unrelated child could hold the write end open and the reader would never
    // see the end of the output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means the child leads a new group whose id is its own pid, which is what lets
    // KillGroup reach its descendants too. The empty mask keeps signals blocked in the calling
    // thread from staying blocked in the child.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);

    std::vector<char*> args;
    // These pointers borrow argv's strings, so argv must stay unchanged until the spawn call
    // returns.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    // On failure the pipe's read end is closed here and outFd is left untouched; on success the
    // caller owns it.
    if (rc != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    outFd = pipeFds[0];
    return pid;
}

void KillGroup(int pid) {
    // A negative pid addresses the whole group. The check matters: 0 would signal the test's own
    // group, and -1 would turn into pid 1.
    if (pid > 0) ::kill(-pid, SIGKILL);
}

// Waits without a limit, retrying when a signal interrupts. A child ended by a signal gives -1,
// not an exit code.
int Reap(int pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Named namespaces of test processes that died without cleaning up.
void RemoveStaleNamespaces() {
    DIR* dir = ::opendir("/run/netns");
    if (!dir) return;
    std::vector<std::string> stale;
    while (dirent* entry = ::readdir(dir)) {
        int pid = 0;
        // Matches "tsm-test-123" and "tsm-test-123-1" alike, both giving pid 123. Signal 0 only
        // probes, and just ESRCH proves the process is gone; a refusal such as EPERM leaves the
        // namespace alone.
        if (std::sscanf(entry->d_name, "tsm-test-%d", &pid) == 1 && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            stale.push_back(entry->d_name);
    }
    ::closedir(dir);
    // Deleted after the scan, so the directory does not change while it is being read.
    for (const std::string& name : stale) Ip({"netns", "del", name});
}

}  // namespace

// The attempt is made once per process, and later calls repeat its result and reason. A failure is
// therefore final, and a second call never creates another namespace.
bool EnterPrivateNetwork(std::string* why) {
    static std::once_flag once;
    static bool entered = false;
    static std::string reason;
    std::call_once(once, [] {
        if (::geteuid() != 0) {
            reason = "needs root to create a network namespace";
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            reason = std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
            return;
        }
        // lo has to be up before the multicast route can be put on it, hence the order.
        entered =
            Ip({"link", "set", "lo", "up", "multicast", "on"}) && Ip({"route", "add", "239.0.0.0/8", "dev", "lo"});
        if (!entered) reason = "could not set up lo in the new namespace";
    });
    if (why) *why = reason;
    return entered;
}

namespace {
bool s_InPrivateNetwork = false;

// Looks for a test that this run's filter selects and whose source path equals `file` exactly, so
// the path must be spelled as the compiler's __FILE__ gives it.
bool RunsTestsOf(const char* file) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int suite = 0; suite < unit.total_test_suite_count(); ++suite) {
        const ::testing::TestSuite& tests = *unit.GetTestSuite(suite);
        for (int test = 0; test < tests.total_test_count(); ++test) {
            const ::testing::TestInfo& info = *tests.GetTestInfo(test);
            if (info.should_run() && std::strcmp(info.file(), file) == 0) return true;
        }
    }
    return false;
}
}  // namespace

void PrivateNetworkEnvironment::SetUp() {
    // Without a selected test from that file the flag stays false and the namespace is not
    // touched.
    if (RunsTestsOf(m_File)) s_InPrivateNetwork = EnterPrivateNetwork();
}

bool InPrivateNetwork() { return s_InPrivateNetwork; }

PeerNamespace::PeerNamespace() {
    m_Name = "tsm-test-" + std::to_string(::getpid());
    Create(kLocalInterface);
}

PeerNamespace::PeerNamespace(int network) {
    // A /25 halves the range into 0-127 and 128-255; any network other than 0 lands in the upper
    // half.
    const int base = network == 0 ? 0 : 128;
    m_Name = "tsm-test-" + std::to_string(::getpid()) + "-" + std::to_string(network);
    m_LocalAddress = "192.168.0." + std::to_string(base + 1);
    m_PeerAddress = "192.168.0." + std::to_string(base + 2);
    m_PeerInterface = "tsm-peer" + std::to_string(network);
    m_PrefixLength = 25;
    Create("tsm-host" + std::to_string(network));
    // Only after Create, which sets m_Ok and gives the peer the address that makes this gateway
    // reachable.
    m_Ok = m_Ok && Ip({"-n", m_Name, "route", "add", "default", "via", m_LocalAddress});
}

PeerNamespace::PeerNamespace(std::string localAddress, std::string peerAddress, int prefixLength) {
    m_Name = "tsm-test-" + std::to_string(::getpid());
    m_LocalAddress = std::move(localAddress);
    m_PeerAddress = std::move(peerAddress);
    m_PrefixLength = prefixLength;
    Create(kLocalInterface);
}

PeerNamespace::PeerNamespace(const std::string& localAddress, const std::string& peerAddress, int prefixLength,
                             int network) {
    // The network number goes into the namespace and both interface names, since two pairs with
    // equal names could not exist together.
    m_Name = "tsm-test-" + std::to_string(::getpid()) + "-" + std::to_string(network);
    m_LocalAddress = localAddress;
    m_PeerAddress = peerAddress;
    m_PeerInterface = "tsm-peer" + std::to_string(network);
    m_PrefixLength = prefixLength;
    Create("tsm-host" + std::to_string(network));
}

// Needs the name, addresses, peer interface and prefix length already set by the constructor.
void PeerNamespace::Create(const std::string& localInterface) {
    RemoveStaleNamespaces();
    m_LocalInterface = localInterface;
    const std::string prefix = "/" + std::to_string(m_PrefixLength);
    // The chain stops at the first command that fails and leaves m_Ok false. The far end is
    // created directly inside the peer's namespace, so the namespace must come first, and each
    // route follows its interface being up.
    m_Ok = Ip({"netns", "add", m_Name}) &&
           Ip({"link", "add", localInterface, "type", "veth", "peer", "name", m_PeerInterface, "netns", m_Name}) &&
           Ip({"addr", "add", m_LocalAddress + prefix, "dev", localInterface}) &&
           Ip({"link", "set", localInterface, "up", "multicast", "on"}) &&
           Ip({"-n", m_Name, "link", "set", "lo", "up"}) &&
           Ip({"-n", m_Name, "addr", "add", m_PeerAddress + prefix, "dev", m_PeerInterface}) &&
           Ip({"-n", m_Name, "link", "set", m_PeerInterface, "up", "multicast", "on"}) &&
           Ip({"-n", m_Name, "route", "add", "239.0.0.0/8", "dev", m_PeerInterface});
}

PeerNamespace::~PeerNamespace() {
    // Our end first: that takes the pair away at once, where the namespace's
    // deletion frees its end later, and the next case of this process makes the
    // pair again under the same names.
    Ip({"link", "del", m_LocalInterface});
    // Both deletions run whatever m_Ok says, so a pair that was only partly built is taken down
    // too.
    Ip({"netns", "del", m_Name});
}

LoopbackAddress::LoopbackAddress(std::string address) : m_Address(std::move(address) + "/8") {
    m_Ok = Ip({"addr", "add", m_Address, "dev", "lo"});
}

LoopbackAddress::~LoopbackAddress() {
    // Only an address this object added is removed; one that was already on lo makes the add fail
    // and stays.
    if (m_Ok) Ip({"addr", "del", m_Address, "dev", "lo"});
}

std::vector<std::string> PeerNamespace::Exec(const std::vector<std::string>& argv) const {
    std::vector<std::string> full{"ip", "netns", "exec", m_Name};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

bool PeerNamespace::AddPeerAddress(const std::string& address, int prefixLength) {
    const int prefix = prefixLength > 0 ? prefixLength : m_PrefixLength;
    return Ip({"-n", m_Name, "addr", "add", address + "/" + std::to_string(prefix), "dev", m_PeerInterface});
}

int PeerNamespace::SocketIn(int type) const {
    int fd = -1;
    // A socket belongs to the namespace of the thread that makes it; a short-lived
    // thread enters the peer's so that the test's own threads stay where they are.
    std::thread maker([&] {
        // `ip netns add` leaves a file under this path, and opening it gives the handle setns
        // needs.
        const int ns = ::open(("/run/netns/" + m_Name).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) return;
        const bool entered = ::setns(ns, CLONE_NEWNET) == 0;
        ::close(ns);
        if (!entered) return;
        fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    });
    // Joining first makes the thread's write to fd visible and keeps the captured locals alive
    // while it runs.
    maker.join();
    return fd;
}

int PeerNamespace::MulticastSenderIn(const std::string& source, bool anyAddress) const {
    const int fd = SocketIn(SOCK_DGRAM | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    const int one = 1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ifreq shared{};
    std::snprintf(shared.ifr_name, sizeof shared.ifr_name, "%s", m_PeerInterface.c_str());
    // The interface's index is asked of the socket itself, in the peer's namespace.
    bool ok = (!anyAddress || ::setsockopt(fd, IPPROTO_IP, IP_TRANSPARENT, &one, sizeof one) == 0) &&
              ::inet_pton(AF_INET, source.c_str(), &from.sin_addr) == 1 &&
              ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
              ::ioctl(fd, SIOCGIFINDEX, &shared) == 0;
    // The interface index decides where multicast leaves; the address only names the source.
    ip_mreqn outgoing{};
    outgoing.imr_address = from.sin_addr;
    outgoing.imr_ifindex = shared.ifr_ifindex;
    ok = ok && ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof outgoing) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int PeerNamespace::ConnectFrom(const std::string& source, const std::string& address, unsigned short port,
                               int timeoutMs) const {
    const int fd = SocketIn(SOCK_STREAM | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    // The source port stays 0, so the kernel picks a free one at bind.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    bool ok = ::inet_pton(AF_INET, source.c_str(), &from.sin_addr) == 1 &&
              ::inet_pton(AF_INET, address.c_str(), &to.sin_addr) == 1 &&
              ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0;
    // The socket is non-blocking, so connect normally reports EINPROGRESS. Becoming writable only
    // says the attempt is over; SO_ERROR tells whether it succeeded.
    if (ok && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        ok = errno == EINPROGRESS && ::poll(&wait, 1, timeoutMs) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs) {
    ProcessResult result;
    int outFd = -1;
    int pid = Spawn(argv, outFd);
    if (pid < 0) {
        result.output = "could not start " + argv.front();
        return result;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    for (;;) {
        // Recomputed each round, so steady output cannot push the deadline back.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd fds{outFd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check above, which decides
        // whether to stop.
        if (::poll(&fds, 1, static_cast<int>(left)) <= 0) continue;
        ssize_t n = ::read(outFd, buffer, sizeof buffer);
        // The end of output comes when every holder of the write end has closed it, descendants
        // included.
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(outFd);
    if (result.timedOut) KillGroup(pid);
    result.exitCode = Reap(pid);
    // The program itself may have exited with 0 while a descendant kept the pipe open; a timeout
    // must still not look like success.
    if (result.timedOut) result.exitCode = -1;
    return result;
}

PeerProcess::PeerProcess(const std::vector<std::string>& argv) {
    m_Pid = Spawn(argv, m_OutFd);
    if (m_Pid < 0) return;
    // Reading all the time keeps the program from blocking on a full pipe while the test does
    // other work.
    m_Reader = std::thread([this] {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(m_OutFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Output.append(buffer, static_cast<std::size_t>(n));
        }
    });
}

PeerProcess::~PeerProcess() { Stop(); }

void PeerProcess::Stop() {
    if (m_Pid > 0) {
        // The order matters: killing the group closes its write ends, that ends the reader's
        // blocking read, and only after the join may the descriptor be closed. The reset fields
        // make a second call, such as the destructor's, do nothing.
        KillGroup(m_Pid);
        Reap(m_Pid);
        m_Pid = -1;
    }
    if (m_Reader.joinable()) m_Reader.join();
    if (m_OutFd >= 0) ::close(m_OutFd);
    m_OutFd = -1;
}

std::string PeerProcess::Output() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Output;
}

bool PeerProcess::WaitForOutput(const std::string& text, int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (Output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look catches text that arrived during the final sleep.
    return Output().find(text) != std::string::npos;
}

}  // namespace tsm::test
