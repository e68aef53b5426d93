#pragma once
// What the server tests share: a command runner that records the commands the
// verbs give and answers them from a script, and the server program run as a
// child process (only ever inside the test's own network namespace).

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/ServiceCommandRunner.h"
#include "platform/runtime/Log.h"
#include "support/FileText.h"
#include "support/TempDir.h"

namespace tsm::test {

class RecordingRunner : public tsm::os::ServiceCommandRunner {
public:
    struct Reply {
        int status = 0;
        std::string output;
    };
    // Answers for commands whose first argument after the program is `word`
    // ("show", "start" ...), in order; the last answer repeats. Others get status 0.
    void Script(const std::string& word, std::vector<Reply> replies);
    int Run(const std::vector<std::string>& argv, std::string& output, int& error) override;
    // Each command as one line, without the program's folder ("systemctl start --no-block -- x").
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex m_Lock;
    std::map<std::string, std::vector<Reply>> m_Replies;
    std::vector<std::vector<std::string>> m_Calls;
};

// `systemctl show` text for a unit state.
std::string ShowText(const std::string& activeState, int exitStatus = 0, const std::string& loadState = "loaded");

// The server program running as a child, its standard output and error in a file.
class ServerProcess {
public:
    // `setup` runs in the child before the program starts (for mount tricks); null for none.
    explicit ServerProcess(const std::vector<std::string>& arguments, void (*setup)() = nullptr);
    // Another command line: a copy of the program, or one that runs it (as another user).
    ServerProcess(const std::string& program, const std::vector<std::string>& arguments, void (*setup)() = nullptr);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Started() const { return m_Pid > 0; }
    // Also the id of its process group.
    pid_t Pid() const { return m_Pid; }
    void Signal(int signal);
    // The exit code; -1 when it did not end within the time (it is then killed) or died from a signal.
    int Wait(int timeoutMs);
    std::string Output() const;
    bool WaitForOutput(const std::string& text, int timeoutMs) const;

private:
    pid_t m_Pid = -1;
    std::string m_OutputPath;
    int m_ExitCode = -1;
    bool m_Reaped = false;
};

// Runs the program to its end (at most timeoutMs); its exit code and output.
int RunServerProgram(const std::vector<std::string>& arguments, std::string* output, int timeoutMs = 60000);

// True when a line at any level holds the text.
bool Logged(const tsm::log::Capture& capture, const std::string& text);

// Makes the service account "tesmarin" known to this process and its children only:
// a private mount namespace with copies of /etc/passwd and /etc/group that add it.
// Call before the test starts a thread. False (with the reason) when that cannot be done.
bool MakeServiceUserKnownPrivately(std::string* why);

// A copy of the server program in a folder of its own that every account may enter
// (0755, under the temporary folder): an account other than root (the service user,
// nobody) runs it there wherever the clone and its build lie, even under a 0700 folder.
// Path() is empty, and Why() says why, when the account cannot run even that copy.
class ReachableServerProgram {
public:
    explicit ReachableServerProgram(const std::string& account);
    const std::string& Path() const { return m_Path; }
    const std::string& Why() const { return m_Why; }

private:
    TempDir m_Dir;
    std::string m_Path;
    std::string m_Why;
};

// `cmake --install` of this build into the prefix; its output on failure.
bool InstallBuildInto(const std::string& prefix, std::string* output);

void WriteFile(const std::string& path, const std::string& text);

}  // namespace tsm::test
