#pragma once
// Runs a program directly from its argument vector (no shell in between), with
// standard input and error on /dev/null (error joins the output on request), a
// time limit and a cap on the output kept. A program that overruns the limit is
// killed.

#include <functional>

#include "platform/os/ServiceCommandRunner.h"

namespace tsm::os {

class SpawnCommandRunner : public ServiceCommandRunner {
public:
    static constexpr int kDefaultTimeoutMs = 10000;
    static constexpr size_t kMaxOutput = 64 * 1024;

    explicit SpawnCommandRunner(int timeoutMs = kDefaultTimeoutMs) : m_TimeoutMs(timeoutMs) {}
    // Asked while the program runs: true ends it (with everything it started) as
    // the time limit does, and Run reports ECANCELED.
    void SetCancel(std::function<bool()> cancelled) { m_Cancelled = std::move(cancelled); }
    // Standard error into the output too, for programs that explain a refusal there.
    void SetErrorsInOutput(bool on) { m_ErrorsInOutput = on; }

    // error: the spawn's errno, ETIMEDOUT after the time limit, ECANCELED when
    // cancelled, ECHILD when the program died from a signal.
    int Run(const std::vector<std::string>& argv, std::string& output, int& error) override;

    // Starts the program and does not wait for it: standard streams on /dev/null,
    // every other descriptor closed, a session of its own, reaped by a thread of
    // this process while it lives. 0, or the spawn's errno (ENOENT for a missing program).
    static int StartDetached(const std::vector<std::string>& argv);

    // Programs this process has tried to start so far, by either way above: a
    // window that should start none while idle is checked against it.
    static unsigned long long StartedCount();

private:
    int m_TimeoutMs;
    std::function<bool()> m_Cancelled;
    bool m_ErrorsInOutput = false;
};

}  // namespace tsm::os
