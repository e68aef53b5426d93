/*
 * Counts the living leases and keeps one logind inhibitor descriptor for all of them. The first
 * lease asks logind for it over the system bus, and the last one to go closes it. Count,
 * descriptor and the time of the last failure are shared by the whole process under one mutex.
 * That mutex stays held during the bus call, so leases made or ended meanwhile wait for its
 * answer. A failure is logged and remembered, and the lease is made all the same.
 */
#include "platform/os/SleepInhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#include "platform/os/OsLog.h"
#include "platform/runtime/Log.h"

namespace tsm::os {

namespace {

constexpr uint64_t kCallTimeoutUs = 2000000;
// After logind failed to answer, asking again with every new reader would delay each one.
constexpr auto kRetryPause = std::chrono::minutes(1);

std::mutex s_Lock;
int s_Leases = 0;
int s_LockFd = -1;
bool s_Failed = false;
std::chrono::steady_clock::time_point s_FailedAt;

// The inhibitor's descriptor (closing it ends the lock), or -1.
int TakeLock() {
    sd_bus* bus = nullptr;
    if (::sd_bus_open_system(&bus) < 0) return -1;
    sd_bus_message* request = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int fd = -1;
    // The first step that fails skips the rest and leaves fd at -1; the cleanup below runs either
    // way, as the unref calls accept null.
    if (::sd_bus_message_new_method_call(bus, &request, "org.freedesktop.login1", "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "Inhibit") >= 0 &&
        ::sd_bus_message_append(request, "ssss", "sleep:idle", "Tesmarin Media", "A renderer is reading media",
                                "block") >= 0 &&
        ::sd_bus_call(bus, request, kCallTimeoutUs, &error, &reply) >= 0) {
        int received = -1;
        // The reply owns its descriptor: keep a copy of our own.
        if (::sd_bus_message_read(reply, "h", &received) >= 0 && received >= 0)
            fd = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
    }
    ::sd_bus_error_free(&error);
    ::sd_bus_message_unref(reply);
    ::sd_bus_message_unref(request);
    ::sd_bus_flush_close_unref(bus);
    return fd;
}

}  // namespace

SleepInhibitor::Lease::Lease() {
    std::lock_guard<std::mutex> guard(s_Lock);
    // The count goes up on each path, because the destructor takes one off without asking whether
    // this lease got the lock.
    if (s_Leases++ > 0 || s_LockFd >= 0) return;
    if (s_Failed && std::chrono::steady_clock::now() - s_FailedAt < kRetryPause) return;
    s_LockFd = TakeLock();
    s_Failed = s_LockFd < 0;
    if (s_Failed) {
        s_FailedAt = std::chrono::steady_clock::now();
        TSM_LOG(Logger(), tsm::log::FINE, "SleepInhibitor", "SleepInhibitor::Lease",
                "No sleep inhibitor: logind did not answer");
    }
}

SleepInhibitor::Lease::~Lease() {
    std::lock_guard<std::mutex> guard(s_Lock);
    if (--s_Leases > 0 || s_LockFd < 0) return;
    ::close(s_LockFd);
    s_LockFd = -1;
}

}  // namespace tsm::os
