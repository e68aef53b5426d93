/*
 * Starts and stops a detached server run, judging both by the data folder's lock: a start waits
 * until the lock is held, a stop sends SIGTERM and waits until it is free.
 */
#include "server/ConsoleRun.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "core/Database/Config/DBConfig.h"
#include "platform/os/ServerInstance.h"
#include "platform/os/SpawnCommandRunner.h"
#include "platform/runtime/Tick.h"
#include "server/ExecutablePath.h"
#include "server/ServerLog.h"

namespace tsm::server {
namespace {

// Polls until the data folder's lock is held (or free) as wanted, at most waitMs.
bool WaitForRunning(bool running, int tryMs, int waitMs) {
    // The lock is tested before the time, so even a waitMs of 0 gets one test. With tryMs 250 and
    // waitMs 1000 the tests come about every 250 ms, and the wait ends after the first failed one
    // past 1000 ms.
    const long long since = tsm::GetTickCount64();
    while (tsm::os::ServerInstance::IsRunning(CDBConfig::GetDBPath()) != running) {
        if (tsm::GetTickCount64() - since > waitMs) return false;
        tsm::SleepMs(tryMs);
    }
    return true;
}

}  // namespace

int StartConsoleRun(int tryMs, int waitMs) {
    static constexpr const char* kFunction = "CTesmarinMediaServer::ServiceStart";
    // A result of 0 is not yet success: the lock decides below. The path must have been set by
    // SetExecutablePath before.
    const int error = tsm::os::SpawnCommandRunner::StartDetached({GetExecutablePath(), "foreground"});
    if (error != 0) {
        SERVER_LOG(SEVERE, kFunction, "Starting the server failed (%d)", error);
        return 7;
    }
    SERVER_LOG(INFO, kFunction, "Server start pending...");
    if (WaitForRunning(true, tryMs, waitMs)) {
        SERVER_LOG(INFO, kFunction, "Server started successfully.");
        return 0;
    }
    SERVER_LOG(SEVERE, kFunction, "Server not started.");
    return 9;
}

bool StopConsoleRun(pid_t holder, int tryMs, int waitMs) {
    static constexpr const char* kFunction = "CTesmarinMediaServer::ServiceStop";
    // To kill, 0 or a negative number means a process group or every process, and our own number
    // would end this verb.
    if (holder <= 0 || holder == ::getpid()) {
        SERVER_LOG(SEVERE, kFunction, "The running server's process is unknown");
        return false;
    }
    SERVER_LOG(INFO, kFunction, "Stopping the server (process %d)", static_cast<int>(holder));
    if (::kill(holder, SIGTERM) != 0) {
        SERVER_LOG(SEVERE, kFunction, "Stopping the server failed (%d)", errno);
        return false;
    }
    if (!WaitForRunning(false, tryMs, waitMs)) {
        SERVER_LOG(SEVERE, kFunction, "Server stop timed out.");
        return false;
    }
    SERVER_LOG(INFO, kFunction, "Server stopped successfully.");
    return true;
}

}  // namespace tsm::server
