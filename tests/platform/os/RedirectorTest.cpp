/*
 * Runs real child processes through CRedirector and checks the text handed back, the end line, and
 * how a child and its process group react to stop, terminate, suspend and resume. Callbacks run on
 * a reader apart from the test and append to a Collector under its lock; the tests poll copies of
 * that text. Stopping lets go of a child without ending it, while terminating kills it, so a test
 * that needs the end line terminates, waits for the line and only then stops.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Redirector.h"
#include "platform/runtime/Tick.h"

namespace {

// Marks the line that follows the child's own output once it has ended; a test that has seen it
// has the complete output.
const char* const kEndTag = ">=<TesmarinMedia>=<";

// Collects what the runner hands out, as the encoder owners do.
class Collector : public CRedirector {
public:
    // Stops here and not in the base destructor, which runs when the strings and the lock used by
    // the callbacks are already gone.
    ~Collector() override { StopChildProcess(); }

    void OnChildOutput(const char* text) override {
        // Sleeps before taking the lock, so a held callback does not block a test that looks at
        // the output meanwhile.
        if (m_BlockMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_BlockMs));
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Pieces.emplace_back(text);
        m_Output += text;
    }
    void OnChildError(const char* text) override {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Errors += text;
    }

    std::string Output() const {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Output;
    }
    std::string Errors() const {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Errors;
    }
    std::vector<std::string> Pieces() const {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Pieces;
    }
    // Waits until the output holds the text; false after the time.
    bool WaitFor(const std::string& text, int timeoutMs) const {
        const long long start = tsm::GetTickCount64();
        while (tsm::GetTickCount64() - start < timeoutMs) {
            if (Output().find(text) != std::string::npos) return true;
            tsm::SleepMs(10);
        }
        return false;
    }

    // Set before the child starts, since the callback reads it without the lock.
    int m_BlockMs = 0;

private:
    mutable std::mutex m_Lock;
    std::string m_Output;
    std::string m_Errors;
    std::vector<std::string> m_Pieces;
};

std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

// F_GETFD fails for a number that is not open. Descriptors from 1024 up are not counted.
int OpenDescriptorCount() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) ++count;
    return count;
}

// The state letter follows the program name, which stands in parentheses and may contain some
// itself, hence the search for the last one: "42 (a) b) S 1" gives S. A process that is gone gives
// '?'.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Signal 0 only asks whether the process exists, which is also true of a zombie, so that state is
// ruled out.
bool IsAlive(pid_t pid) { return ::kill(pid, 0) == 0 && ProcessState(pid) != 'Z'; }

TEST(Redirector, MissingProgramFailsCleanly) {
    const int descriptors = OpenDescriptorCount();
    Collector runner;
    EXPECT_FALSE(runner.StartChildProcess({"/nonexistent/ffmpeg", "-version"}));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(runner.Errors(), "Redirect console error: 2\r\n");
    EXPECT_EQ(runner.Output(), "");
    EXPECT_EQ(runner.GetChildProcessId(), -1);
    EXPECT_TRUE(runner.WaitForReader(0));  // no reader was left running
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(Redirector, SilentChildGivesOnlyTheEndLineWithItsExitCode) {
    struct Case {
        std::vector<std::string> argv;
        std::string expected;
    };
    const Case cases[] = {
        {{"/bin/true"}, "\r\n>=<TesmarinMedia>=<: Child process ended with code: 0\r\n"},
        {Shell("exit 3"), "\r\n>=<TesmarinMedia>=<: Child process ended with code: 3\r\n"},
    };
    for (const Case& c : cases) {
        Collector runner;
        ASSERT_TRUE(runner.StartChildProcess(c.argv));
        EXPECT_TRUE(runner.WaitForReader(5000));
        EXPECT_EQ(runner.Output(), c.expected);
        runner.StopChildProcess();
    }
}

TEST(Redirector, ArgumentsReachTheChildExactlyAndNoDescriptorLeaks) {
    const std::vector<std::string> awkward = {"a \"quoted\" name", "$(touch /tmp/tsm-pwned)", "-x", "", "semi;colon"};
    std::vector<std::string> argv = {"/usr/bin/printf", "[%s]\\n"};
    argv.insert(argv.end(), awkward.begin(), awkward.end());
    Collector printer;
    ASSERT_TRUE(printer.StartChildProcess(argv));
    ASSERT_TRUE(printer.WaitFor(kEndTag, 5000));
    // printf repeats its format for each argument, so each gets its own brackets, the empty one as
    // []. The end line begins with \r\n, so cutting there leaves the child's text alone.
    EXPECT_EQ(printer.Output().substr(0, printer.Output().find("\r\n")),
              "[a \"quoted\" name]\n[$(touch /tmp/tsm-pwned)]\n[-x]\n[]\n[semi;colon]\n");
    EXPECT_NE(::access("/tmp/tsm-pwned", F_OK), 0);

    // Standard error is collected too, and the child sees nothing of ours but 0, 1 and 2
    // (ls itself holds one more for the folder it lists).
    Collector lister;
    ASSERT_TRUE(lister.StartChildProcess(Shell("ls /proc/self/fd; echo oops >&2")));
    ASSERT_TRUE(lister.WaitFor(kEndTag, 5000));
    const std::string output = lister.Output();
    EXPECT_EQ(output.substr(0, output.find("\r\n")), "0\n1\n2\n3\noops\n");
}

TEST(Redirector, OutputLargerThanOneReadArrivesInPieces) {
    Collector runner;
    ASSERT_TRUE(runner.StartChildProcess(Shell("head -c 50000 /dev/zero | tr '\\0' x")));
    ASSERT_TRUE(runner.WaitFor(kEndTag, 5000));
    std::string text;
    const std::vector<std::string> pieces = runner.Pieces();
    // The last piece is the end line and is left out. 50000 bytes in pieces of at most 10239 need
    // at least five, which makes six with the end line.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].size(), 10239u);
        text += pieces[i];
    }
    EXPECT_GE(pieces.size(), 6u);
    EXPECT_EQ(text, std::string(50000, 'x'));
    EXPECT_NE(pieces.back().find(kEndTag), std::string::npos);
}

TEST(Redirector, StopWhileRunningLeavesTheChildAndTerminateEndsIt) {
    Collector runner;
    // exec puts sleep in the shell's place under the same process id, so the number printed is the
    // child's own.
    ASSERT_TRUE(runner.StartChildProcess(Shell("echo $$; exec sleep 30")));
    ASSERT_TRUE(runner.WaitFor("\n", 5000));
    const pid_t child = runner.GetChildProcessId();
    EXPECT_EQ(std::stoi(runner.Output()), child);

    const long long start = tsm::GetTickCount64();
    runner.StopChildProcess();
    EXPECT_LT(tsm::GetTickCount64() - start, 1000);
    EXPECT_EQ(runner.Output().find(kEndTag), std::string::npos);
    EXPECT_EQ(runner.GetChildProcessId(), -1);
    EXPECT_TRUE(IsAlive(child));
    // Without a held child there is nothing to pause or end.
    EXPECT_EQ(runner.SuspendChild(), -1);
    ::kill(child, SIGKILL);

    Collector second;
    ASSERT_TRUE(second.StartChildProcess(Shell("echo $$; exec sleep 30")));
    ASSERT_TRUE(second.WaitFor("\n", 5000));
    const pid_t victim = second.GetChildProcessId();
    second.TerminateChild();
    ASSERT_TRUE(second.WaitFor(kEndTag, 5000));
    // 137 is 128 + 9, an end by SIGKILL.
    EXPECT_NE(second.Output().find("code: 137"), std::string::npos) << second.Output();
    second.StopChildProcess();
    EXPECT_FALSE(IsAlive(victim));
}

// Polls the condition for up to two seconds: signals land when the scheduler lets them.
template <class Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        tsm::SleepMs(10);
    }
    // One more look, for a change that came during the last sleep.
    return condition();
}

TEST(Redirector, SuspendAndResumeTheWholeProcessGroup) {
    Collector runner;
    // The ticking shell is a grandchild: only a signal to the group reaches it.
    ASSERT_TRUE(
        runner.StartChildProcess(Shell("sh -c 'echo $$; while :; do echo t; sleep 0.02; done' & exec sleep 30")));
    ASSERT_TRUE(runner.WaitFor("t\n", 5000));
    // The ticker prints its id before the first t, so the number at the front of the output is
    // complete and is the grandchild's.
    const pid_t ticker = std::stoi(runner.Output());
    EXPECT_EQ(runner.ResumeChild(), -1);

    EXPECT_EQ(runner.SuspendChild(), 0);
    EXPECT_TRUE(runner.IsChildSuspended());
    EXPECT_EQ(runner.SuspendChild(), -1);
    // Stopped; or held in its fork while the new child is stopped before it runs.
    EXPECT_TRUE(Eventually([&] { return ProcessState(ticker) == 'T' || ProcessState(ticker) == 'D'; }))
        << ProcessState(ticker);
    EXPECT_TRUE(Eventually([&] { return ProcessState(runner.GetChildProcessId()) == 'T'; }));
    // Lets text written before the pause arrive, so that any growth after the size is taken means
    // something still runs.
    tsm::SleepMs(50);
    const size_t paused = runner.Output().size();
    tsm::SleepMs(200);
    EXPECT_EQ(runner.Output().size(), paused);

    EXPECT_EQ(runner.ResumeChild(), 1);
    EXPECT_FALSE(runner.IsChildSuspended());
    EXPECT_TRUE(Eventually([&] { return runner.Output().size() > paused; }));
    EXPECT_NE(ProcessState(ticker), 'T');

    runner.TerminateChild();
    ASSERT_TRUE(runner.WaitFor(kEndTag, 5000));
    EXPECT_TRUE(Eventually([&] { return !IsAlive(ticker); }));
}

TEST(Redirector, ReaderHeldByACallbackIsReportedDead) {
    Collector runner;
    runner.m_BlockMs = 5600;
    ASSERT_TRUE(runner.StartChildProcess(Shell("echo hello; exec sleep 30")));
    // Time for the reader to receive hello and enter the held callback. That callback then
    // outlasts the stop's patience, which gives the error below.
    tsm::SleepMs(200);
    runner.TerminateChild();
    runner.StopChildProcess();
    EXPECT_EQ(runner.Errors(), "The redir thread is dead\r\n");
    // The held text is not lost: it is in the output by the time the stop has returned.
    EXPECT_EQ(runner.Output().find("hello"), 0u);
}

TEST(Redirector, RendersTheCommandLineForLogs) {
    // Arguments with a space or a quote are quoted, with inner quotes escaped, and an empty one
    // shows as a pair of quotes instead of vanishing.
    EXPECT_EQ(CRedirector::RenderCommandLine({"/usr/bin/ffmpeg", "-i", "file:/m/a b.mkv", "say \"hi\"", ""}),
              "/usr/bin/ffmpeg -i \"file:/m/a b.mkv\" \"say \\\"hi\\\"\" \"\"");
}

}  // namespace
