#pragma once
// Network isolation for tests that open sockets beyond plain loopback HTTP, and
// the peer programs (curl, gssdp-discover, gupnp-event-dumper...) they run.
//
// EnterPrivateNetwork() moves the test process into a network namespace of its
// own (lo up, multicast on, 239.0.0.0/8 routed to lo), so nothing a test sends
// can leave the machine. It must run before the test starts any thread: a
// namespace is per thread, and only threads created afterwards inherit it.
// CTest runs each test case in its own process, so each case gets its own.
//
// PeerNamespace adds a named namespace joined to ours by a veth pair, with the
// addresses a home network has (ours 192.168.0.1/24, the peer's 192.168.0.2/24),
// for peers that refuse loopback. For two networks, PeerNamespace(0) and
// PeerNamespace(1) make two pairs on 192.168.0.0/25 and 192.168.0.128/25 (ours
// .1 and .129, the peers' .2 and .130; a mask other than /24 on purpose), each
// peer routing everything else through our side. Another home range (10.x/8,
// 172.16.x/12, 169.254.x/16) is made by naming both addresses and the prefix.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tsm::test {

// True when this process is (now) in its own network namespace; otherwise
// false with the reason (usually: not root).
bool EnterPrivateNetwork(std::string* why = nullptr);

// Moves the whole test program into a private network namespace before any test
// starts a thread, when this run includes a test of `file` (register it with
// __FILE__): a folder's tests share one program, and the tests of other files keep
// the namespace they were started in.
class PrivateNetworkEnvironment : public ::testing::Environment {
public:
    explicit PrivateNetworkEnvironment(const char* file) : m_File(file) {}
    void SetUp() override;

private:
    const char* m_File;
};

// True once a PrivateNetworkEnvironment has moved this process into its namespace.
bool InPrivateNetwork();

// Skips the test unless the process could enter a private network namespace.
#define TSM_REQUIRE_PRIVATE_NETWORK()                                               \
    do {                                                                            \
        std::string tsm_why_;                                                       \
        if (!::tsm::test::EnterPrivateNetwork(&tsm_why_)) GTEST_SKIP() << tsm_why_; \
    } while (0)

class PeerNamespace {
public:
    static constexpr const char* kLocalAddress = "192.168.0.1";
    static constexpr const char* kPeerAddress = "192.168.0.2";
    static constexpr const char* kLocalInterface = "tsm-host";
    static constexpr const char* kPeerInterface = "tsm-peer";

    // Call from a process already in its private namespace.
    PeerNamespace();
    // One of the two /25 networks, 0 or 1.
    explicit PeerNamespace(int network);
    // A network of ours and the peer's address, /prefixLength (a home's 192.168.x.y/24,
    // 10.x.y.z/8 ...).
    PeerNamespace(std::string localAddress, std::string peerAddress, int prefixLength = 24);
    // A pair on a network of the test's choosing (the addresses a home has):
    // ours localAddress, the peer's peerAddress, both with that prefix length.
    // `network` (0 to 9) names the pair's namespace and interfaces, so that
    // several pairs can live side by side.
    PeerNamespace(const std::string& localAddress, const std::string& peerAddress, int prefixLength, int network);
    ~PeerNamespace();
    PeerNamespace(const PeerNamespace&) = delete;
    PeerNamespace& operator=(const PeerNamespace&) = delete;

    bool Ok() const { return m_Ok; }
    const std::string& Name() const { return m_Name; }
    const std::string& LocalAddress() const { return m_LocalAddress; }
    const std::string& PeerAddress() const { return m_PeerAddress; }
    const std::string& PeerInterface() const { return m_PeerInterface; }
    // argv that runs the given argv inside the peer namespace.
    std::vector<std::string> Exec(const std::vector<std::string>& argv) const;

    // One more address on the peer's interface, so that clients there can come
    // from several addresses: of the peer's network (its prefix), or of another
    // network beside it when prefixLength is given.
    bool AddPeerAddress(const std::string& address, int prefixLength = 0);
    // A TCP socket made inside the peer namespace, bound to source (one of the
    // peer's addresses) and connected to address:port within timeoutMs; -1 on
    // failure. Usable from any thread of the test.
    int ConnectFrom(const std::string& source, const std::string& address, unsigned short port,
                    int timeoutMs = 2000) const;
    // A socket of the given type (SOCK_DGRAM...) made inside the peer namespace,
    // not yet bound; -1 on failure. Usable from any thread of the test.
    int SocketIn(int type) const;
    // A non-blocking UDP socket made inside the peer namespace, bound to `source`
    // and sending to multicast groups out of the peer's interface: an address of
    // the peer's (on any of its interfaces), or with anyAddress any address at all,
    // as a forger would. -1 on failure.
    int MulticastSenderIn(const std::string& source, bool anyAddress = false) const;

private:
    void Create(const std::string& localInterface);

    std::string m_Name;
    std::string m_LocalAddress = kLocalAddress;
    std::string m_PeerAddress = kPeerAddress;
    std::string m_PeerInterface = kPeerInterface;
    std::string m_LocalInterface;
    int m_PrefixLength = 24;
    bool m_Ok = false;
};

// One more address on this namespace's loopback interface (/8) for as long as the
// object lives: a later case of the same process finds lo as it was.
class LoopbackAddress {
public:
    explicit LoopbackAddress(std::string address);
    ~LoopbackAddress();
    LoopbackAddress(const LoopbackAddress&) = delete;
    LoopbackAddress& operator=(const LoopbackAddress&) = delete;
    bool Ok() const { return m_Ok; }

private:
    std::string m_Address;
    bool m_Ok = false;
};

struct ProcessResult {
    int exitCode = -1;  // -1 when killed or not started
    bool timedOut = false;
    std::string output;  // standard output and error together
};

// Runs argv (no shell) and waits at most timeoutMs; a program still running then is killed.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs);

// A program running beside the test; killed (its process group, by id) when the object dies.
class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& argv);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Started() const { return m_Pid > 0; }
    std::string Output() const;
    // Waits until the output contains the text; false after timeoutMs.
    bool WaitForOutput(const std::string& text, int timeoutMs) const;
    void Stop();

private:
    int m_Pid = -1;
    int m_OutFd = -1;
    std::thread m_Reader;
    mutable std::mutex m_Lock;
    std::string m_Output;
};

}  // namespace tsm::test
