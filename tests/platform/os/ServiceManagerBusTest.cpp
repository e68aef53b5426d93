// The service manager's word over the bus, against a bus of the test's own
// (dbus-daemon on a socket in a temporary folder) on which a stand-in answers
// for the manager's unit objects as systemd does: a unit it has no file for
// is "not-found", every other one has the states the test gives it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/ServiceManagerBus.h"
#include "platform/os/SpawnCommandRunner.h"
#include "support/TempDir.h"

// POSIX leaves this declaration to the program; SetUp passes it to posix_spawn so that the daemon
// inherits the test's environment.
extern char** environ;

using tsm::os::ServiceInfo;
using tsm::os::ServiceManager;
using tsm::os::ServiceManagerBus;

namespace {

constexpr const char* kUnit = "tesmarin-media-server.service";
// Parent of the unit objects. A unit's name follows it in escaped form: kUnit's '-' and '.' become
// "_2d" and "_2e", so its path ends in "tesmarin_2dmedia_2dserver_2eservice", which Get turns back
// into the name.
constexpr const char* kUnitPaths = "/org/freedesktop/systemd1/unit";

struct UnitStates {
    std::string active;
    std::string unitFile;
};

// The stand-in: owns the manager's name on the bus and answers property reads
// of any unit object from a table, on a thread of its own.
class FakeManager {
public:
    // A step that fails leaves m_Ready false and no thread started, so a test has to check Ready()
    // before it queries. The thread comes last: the connection is used by one thread at a time,
    // first by this one, then by Serve until the destructor has joined it.
    explicit FakeManager(const std::string& address) {
        if (::sd_bus_new(&m_Bus) < 0 || ::sd_bus_set_address(m_Bus, address.c_str()) < 0 ||
            ::sd_bus_set_bus_client(m_Bus, 1) < 0 || ::sd_bus_start(m_Bus) < 0)
            return;
        // Static because sd-bus keeps a pointer to the table instead of copying it. The zero
        // offsets mean that Get receives the pointer from Find unchanged.
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("LoadState", "s", &FakeManager::Get, 0, 0),
            SD_BUS_PROPERTY("ActiveState", "s", &FakeManager::Get, 0, 0),
            SD_BUS_PROPERTY("UnitFileState", "s", &FakeManager::Get, 0, 0), SD_BUS_VTABLE_END};
        // A fallback table serves all paths below the prefix, so units need no registration of
        // their own. The name is requested after the objects are in place, and the call waits for
        // the bus's answer: once Ready() is true, queries are routed here.
        m_Ready = ::sd_bus_add_fallback_vtable(m_Bus, nullptr, kUnitPaths, "org.freedesktop.systemd1.Unit", vtable,
                                               &FakeManager::Find, this) >= 0 &&
                  ::sd_bus_request_name(m_Bus, "org.freedesktop.systemd1", 0) >= 0;
        if (m_Ready) m_Thread = std::thread([this] { Serve(); });
    }
    // The join must come before the close, as Serve still uses the connection until it returns.
    // Closing it also makes the bus give up the manager's name, which the test without a manager
    // relies on.
    ~FakeManager() {
        m_Stop = true;
        if (m_Thread.joinable()) m_Thread.join();
        ::sd_bus_flush_close_unref(m_Bus);
    }
    bool Ready() const { return m_Ready; }
    // May be called while Serve runs: the lock keeps the table whole for Get on the other thread.
    // A second call for the same unit replaces its states.
    void Set(const std::string& unit, UnitStates states) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Units[unit] = std::move(states);
    }

private:
    // Returning 1 says that the object exists, whatever its path. A unit missing from the table is
    // therefore answered by Get with "not-found" instead of a bus error about an unknown object.
    static int Find(sd_bus*, const char*, const char*, void* self, void** found, sd_bus_error*) {
        *found = self;
        return 1;
    }
    // One getter serves all three properties and tells them apart by name. A missing unit reads as
    // "not-found", "inactive" and an empty UnitFileState; a known one as "loaded" plus its two
    // strings from the table.
    static int Get(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply, void* self,
                   sd_bus_error*) {
        auto* manager = static_cast<FakeManager*>(self);
        // Stays null if the path doesn't decode; the lookup then uses "", and free accepts null.
        char* unit = nullptr;
        ::sd_bus_path_decode(path, kUnitPaths, &unit);
        std::string value;
        {
            // Held until the value is copied out, because a Set could otherwise change the string
            // while it is being read.
            std::lock_guard<std::mutex> guard(manager->m_Lock);
            const auto known = manager->m_Units.find(unit ? unit : "");
            const std::string name = property;
            if (name == "LoadState")
                value = known == manager->m_Units.end() ? "not-found" : "loaded";
            else if (known == manager->m_Units.end())
                value = name == "ActiveState" ? "inactive" : "";
            else
                value = name == "ActiveState" ? known->second.active : known->second.unitFile;
        }
        std::free(unit);
        return ::sd_bus_message_append(reply, "s", value.c_str());
    }
    void Serve() {
        // An idle turn waits at most 50000 microseconds, so m_Stop is noticed within about 50 ms.
        // The cap on turns ends the loop even if nobody sets it.
        for (int turn = 0; turn < 100000 && !m_Stop; ++turn) {
            const int processed = ::sd_bus_process(m_Bus, nullptr);
            if (processed < 0) return;
            // A positive result means that something was handled and more may be queued, so the
            // loop waits only after a 0.
            if (processed == 0) ::sd_bus_wait(m_Bus, 50000);
        }
    }

    sd_bus* m_Bus = nullptr;
    bool m_Ready = false;
    // Atomic because the destructor writes it while Serve reads it on another thread.
    std::atomic<bool> m_Stop{false};
    std::mutex m_Lock;
    std::map<std::string, UnitStates> m_Units;
    std::thread m_Thread;
};

class ServiceManagerBusTest : public ::testing::Test {
protected:
    // Tries a real connection, since the socket's file alone doesn't prove that the daemon accepts
    // any. A path that would leave no room for the closing null in sun_path counts as not
    // listening.
    static bool Listens(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path)) return false;
        path.copy(address.sun_path, path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return connected;
    }
    void SetUp() override {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0)
            GTEST_SKIP() << "dbus-daemon missing (scripts/install-deps.sh)";
        const std::string socket = dir.File("bus");
        // The unnamed stream is destroyed at the end of this statement, so the configuration is
        // fully written before the daemon starts.
        std::ofstream(dir.File("bus.conf"))
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path="
            << socket
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
               "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
        const std::string config = "--config-file=" + dir.File("bus.conf");
        // With --nofork the spawned process remains the daemon itself, so the pid kept here is the
        // one that TearDown ends and reaps.
        const char* argv[] = {"/usr/bin/dbus-daemon", config.c_str(), "--nofork", "--nopidfile", "--nosyslog", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(::posix_spawn(&daemon, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The socket's file exists from its bind on, before the daemon listens: wait until it takes a connection.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Listens(socket) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(Listens(socket));
        address = "unix:path=" + socket;
        // Saved before it is overwritten, for TearDown to put back. The tests count on Query
        // finding the bus through this variable.
        if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) oldAddress = old;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    // Runs after a skipped or failed SetUp too, so it can't assume that a daemon was started.
    void TearDown() override {
        if (oldAddress.empty())
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", oldAddress.c_str(), 1);
        // Still 0 when nothing was spawned, and kill with pid 0 would signal the test's own
        // process group.
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            ::waitpid(daemon, nullptr, 0);
        }
    }

    ServiceManager::Result Query(ServiceInfo& info, int& error) { return ServiceManagerBus::Query(kUnit, info, error); }

    tsm::test::TempDir dir;
    pid_t daemon = 0;
    std::string address;
    std::string oldAddress;
};

TEST_F(ServiceManagerBusTest, TheManagersStatesBecomeTheServiceNumbersWithoutStartingAProgram) {
    FakeManager manager(address);
    ASSERT_TRUE(manager.Ready());
    // A failed unit counts as stopped, "enabled-runtime" as automatic and "static" as started on
    // demand. Words without a mapping give 0 for both numbers, yet the query still succeeds.
    const struct Case {
        const char* active;
        const char* unitFile;
        int state;
        int startType;
    } cases[] = {
        {"active", "enabled", tsm::os::kServiceRunning, tsm::os::kServiceAutoStart},
        {"inactive", "disabled", tsm::os::kServiceStopped, tsm::os::kServiceDemandStart},
        {"failed", "masked", tsm::os::kServiceStopped, tsm::os::kServiceDisabled},
        {"activating", "enabled-runtime", tsm::os::kServiceStartPending, tsm::os::kServiceAutoStart},
        {"deactivating", "static", tsm::os::kServiceStopPending, tsm::os::kServiceDemandStart},
        {"something-new", "", 0, 0},
    };
    // Compared again after the loop: an unchanged count shows that no query went through the
    // command runner.
    const unsigned long long started = tsm::os::SpawnCommandRunner::StartedCount();
    for (const Case& c : cases) {
        manager.Set(kUnit, {c.active, c.unitFile});
        ServiceInfo info;
        // Starts at -1 so that the 0 expected below must have been written by Query.
        int error = -1;
        EXPECT_EQ(Query(info, error), ServiceManager::Result::kOk) << c.active;
        EXPECT_EQ(error, 0);
        EXPECT_EQ(info.state, c.state) << c.active;
        EXPECT_EQ(info.startType, c.startType) << c.unitFile;
        EXPECT_EQ(info.activeState, c.active);
    }
    EXPECT_EQ(tsm::os::SpawnCommandRunner::StartedCount(), started);
}

TEST_F(ServiceManagerBusTest, AMissingUnitABusWithoutAManagerAndNoBusAtAll) {
    ServiceInfo info;
    int error = 0;
    {
        // Nothing is Set, so kUnit is unknown to this manager. The end of the block destroys it
        // and frees the name while the daemon keeps running.
        FakeManager manager(address);
        ASSERT_TRUE(manager.Ready());
        EXPECT_EQ(Query(info, error), ServiceManager::Result::kUnitNotFound);
        EXPECT_EQ(error, ENOENT);
    }
    // The bus answers at once that nobody owns the manager's name.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Query(info, error), ServiceManager::Result::kManagerUnavailable);
    EXPECT_NE(error, 0);
    EXPECT_EQ(info.state, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before,
              std::chrono::seconds(ServiceManagerBus::kCallTimeoutUs / 1000000));

    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.File("no-bus")).c_str(), 1);
    // The third case: nothing listens at this path, so the connection itself fails. TearDown
    // restores the variable.
    EXPECT_EQ(Query(info, error), ServiceManager::Result::kManagerUnavailable);
    EXPECT_NE(error, 0);
}

}  // namespace
