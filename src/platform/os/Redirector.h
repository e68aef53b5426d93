#pragma once
// Runs one external program as a child process and hands everything it writes
// to its standard output and standard error, piece by piece, to a subclass.
//
// The program is started from an argument vector (never through a shell), in a
// process group of its own, with only its three standard descriptors open. It is
// killed when the thread that started it ends (with its program, too): owners
// start it from a thread that outlives it. The
// end of its output is reported as one fixed line holding ">=<TesmarinMedia>=<",
// a failed start as a text holding "Redirect console error"; owners watch the
// text they collect for those two. The runner stores no text and takes no part
// in deciding when a run is over.
//
// OnChildOutput runs on the reader thread, OnChildError on the thread that
// started or stopped the child: subclasses guard what their callbacks write.
// A subclass whose callbacks use its own members stops the runner in its own
// destructor, before those members go.

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CRedirector {
public:
    // Priority classes of the child, by their Windows numbers (see SetChildPriorityClass).
    static constexpr unsigned kIdlePriorityClass = 0x40;
    static constexpr unsigned kBelowNormalPriorityClass = 0x4000;
    static constexpr unsigned kNormalPriorityClass = 0x20;
    static constexpr unsigned kAboveNormalPriorityClass = 0x8000;
    static constexpr unsigned kHighPriorityClass = 0x80;
    // What GetChildExitCode reports for a child that is still running.
    static constexpr int kStillActive = 259;

    CRedirector();
    virtual ~CRedirector();
    CRedirector(const CRedirector&) = delete;
    CRedirector& operator=(const CRedirector&) = delete;

    // One piece of output (at most 10239 bytes, up to its first zero byte), or the end line.
    virtual void OnChildOutput(const char* text);
    // A start failure or a reader that would not stop.
    virtual void OnChildError(const char* text);
    // Ends the reader thread and closes every descriptor. The child keeps running:
    // owners that want it gone call TerminateChild first.
    virtual void StopChildProcess();

    // argv[0] is the program's path; it is not looked up on PATH. True when the
    // child and the reader thread run; on false errno holds the cause.
    bool StartChildProcess(const std::vector<std::string>& argv);
    // Kills the child's process group.
    void TerminateChild();

    bool SetReaderPriority(int priority, unsigned* error);
    int GetReaderPriority() const { return m_ReaderPriority; }
    // Windows priority classes map to nice values: idle 19, below normal 10, normal 0,
    // above normal -5, high -10. Raising a priority needs CAP_SYS_NICE.
    bool SetChildPriorityClass(unsigned priorityClass, unsigned* error);
    unsigned GetChildPriorityClass() const;
    // True while a child is held: its exit code, or kStillActive while it runs.
    bool GetChildExitCode(int* code);
    // True when the reader thread has ended within the time.
    bool WaitForReader(unsigned timeoutMs);

    // Stops (SIGSTOP) and continues (SIGCONT) the child's whole process group.
    // Each returns the previous suspend count (0 or 1) or -1 when it did nothing.
    int SuspendChild();
    int ResumeChild();
    bool IsChildSuspended() const { return m_Suspended; }

    // The process id of the running child, -1 when none is held.
    pid_t GetChildProcessId() const;

    // The argument vector as one line for log texts: arguments holding a blank, a
    // tab or a double quote are put in double quotes (inner quotes doubled as \").
    static std::string RenderCommandLine(const std::vector<std::string>& argv);

private:
    void OutputThread();
    // -1 without an output pipe, 1 when the pipe is empty but alive, 0 after the end line.
    int ReadChildOutput();
    bool StopRequested() const;
    bool ChildHasEnded(int* code);
    void LaunchFailed(int error, int fds[4]);
    void CloseDescriptors();
    void ReleaseChild();

    std::thread m_Reader;
    std::thread::id m_ReaderId;
    int m_StopEvent = -1;
    unsigned m_WaitTime = 100;
    unsigned m_ChildPriorityClass = kNormalPriorityClass;
    int m_ReaderPriority = 0;
    int m_InputWrite = -1;
    int m_OutputRead = -1;
    bool m_ChildStarted = false;
    bool m_Suspended = false;

    // The child may be signalled from another thread (pause, resume, terminate)
    // while the owner stops the runner: the pid is used only under this lock, and
    // only until it has been reaped, so a signal never reaches a recycled pid.
    mutable std::mutex m_ChildLock;
    pid_t m_Child = -1;
    int m_ChildPidFd = -1;

    std::mutex m_ReaderLock;
    std::condition_variable m_ReaderEnded;
    bool m_ReaderDone = true;
};
