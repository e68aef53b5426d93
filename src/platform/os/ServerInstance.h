#pragma once
// One server per data folder. The running server, as a service or a console run,
// holds an exclusive flock on "TesmarinMediaServer.lock" in its data folder (its
// process id written in the file for people); the kernel drops the lock when the process
// ends in any way. Whoever shares the data folder (the desktop program, the
// server's own verbs) reads from the lock whether a server runs on it, and which.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/os/LockFile.h"

namespace tsm::os {

class ServerInstance {
public:
    static constexpr const char* kLockName = "TesmarinMediaServer.lock";

    // `dataFolder` ends with '/'.
    explicit ServerInstance(const std::string& dataFolder) : m_Lock(dataFolder + kLockName) {}

    // Takes the lock and writes this process's id into it; false when another
    // server holds it (error EWOULDBLOCK) or the file cannot be opened (its errno).
    // A shared hold by IsRunning in another process is waited out (kProbeWaitMs).
    bool Acquire(int* error = nullptr);

    // True when a process holds the lock of the data folder; `holder` gets that
    // process's id as the kernel lists the lock (0 when it cannot be told).
    static bool IsRunning(const std::string& dataFolder, pid_t* holder = nullptr);

    static constexpr int kProbeWaitMs = 10000;
    static constexpr int kProbeRetryMs = 10;

private:
    static bool HeldExclusively(const std::string& lockPath, pid_t* holder = nullptr);
    static pid_t LockHolder(const struct stat& file);

    LockFile m_Lock;
};

}  // namespace tsm::os
