#include "ServerTestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/Tick.h"
#include "server/ServiceProgram.h"
#include "support/FileText.h"
#include "support/NetNamespace.h"

namespace tsm::test {

void RecordingRunner::Script(const std::string& word, std::vector<Reply> replies) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Replies[word] = std::move(replies);
}

int RecordingRunner::Run(const std::vector<std::string>& argv, std::string& output, int& error) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Calls.push_back(argv);
    output.clear();
    error = 0;
    // The call is already recorded here; with no word to look up it simply succeeds.
    if (argv.size() < 2) return 0;
    auto found = m_Replies.find(argv[1]);
    if (found == m_Replies.end() || found->second.empty()) return 0;
    Reply reply = found->second.front();
    // The last reply is never removed: a script of A, B answers A, B, B and so on.
    if (found->second.size() > 1) found->second.erase(found->second.begin());
    output = reply.output;
    // A negative status plays a program that could not be started, hence the error number.
    if (reply.status < 0) error = ENOENT;
    return reply.status;
}

std::vector<std::string> RecordingRunner::Lines() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    std::vector<std::string> lines;
    for (const auto& call : m_Calls) {
        std::string line;
        for (size_t i = 0; i < call.size(); ++i) {
            std::string part = call[i];
            // Only the program loses its folder, "/usr/bin/systemctl" becoming "systemctl"; paths
            // in later arguments stay whole.
            if (i == 0 && part.rfind('/') != std::string::npos) part = part.substr(part.rfind('/') + 1);
            line += (i ? " " : "") + part;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string ShowText(const std::string& activeState, int exitStatus, const std::string& loadState) {
    return "LoadState=" + loadState + "\nActiveState=" + activeState +
           "\nSubState=x\nExecMainStatus=" + std::to_string(exitStatus) + "\nStatusText=\n";
}

ServerProcess::ServerProcess(const std::vector<std::string>& arguments, void (*setup)())
    : ServerProcess(TSM_SERVER_PROGRAM, arguments, setup) {}

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& arguments, void (*setup)()) {
    char pattern[] = "/tmp/tsm-server-output-XXXXXX";
    const int fd = ::mkstemp(pattern);
    // The id stays -1, so Started() is false and Wait returns -1 at once.
    if (fd < 0) return;
    m_OutputPath = pattern;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    m_Pid = ::fork();
    if (m_Pid == 0) {
        ::setpgid(0, 0);
        // A blocked signal stays blocked across fork and exec, so without an empty mask the
        // program might never receive a SIGTERM sent by the test.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        // Runs after the redirection, so whatever it prints lands in the output file too.
        if (setup) setup();
        // The pointers refer to the strings in argv, and execv needs the closing null. If execv
        // fails, the child ends with 127, which Wait then returns.
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fd);
}

ServerProcess::~ServerProcess() {
    // The negative id kills the child's whole group, including processes it started. A reaped id
    // may already belong to another process, so it is left alone.
    if (m_Pid > 0 && !m_Reaped) {
        ::kill(-m_Pid, SIGKILL);
        ::waitpid(m_Pid, nullptr, 0);
    }
    if (!m_OutputPath.empty()) ::unlink(m_OutputPath.c_str());
}

void ServerProcess::Signal(int signal) {
    if (m_Pid > 0 && !m_Reaped) ::kill(m_Pid, signal);
}

int ServerProcess::Wait(int timeoutMs) {
    if (m_Pid <= 0) return -1;
    if (m_Reaped) return m_ExitCode;
    const long long deadline = tsm::GetTickCount64() + timeoutMs;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child runs. Asking before the deadline check gives even a
        // timeout of 0 one look.
        const pid_t rc = ::waitpid(m_Pid, &status, WNOHANG);
        if (rc == m_Pid) break;
        if (tsm::GetTickCount64() > deadline) {
            ::kill(-m_Pid, SIGKILL);
            ::waitpid(m_Pid, &status, 0);
            m_Reaped = true;
            return m_ExitCode = -1;
        }
        tsm::SleepMs(10);
    }
    m_Reaped = true;
    m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_ExitCode;
}

std::string ServerProcess::Output() const { return ReadFile(m_OutputPath); }

bool ServerProcess::WaitForOutput(const std::string& text, int timeoutMs) const {
    const long long deadline = tsm::GetTickCount64() + timeoutMs;
    while (Output().find(text) == std::string::npos) {
        // An early end of the program is not noticed here; the full time is waited out.
        if (tsm::GetTickCount64() > deadline) return false;
        tsm::SleepMs(20);
    }
    return true;
}

int RunServerProgram(const std::vector<std::string>& arguments, std::string* output, int timeoutMs) {
    ServerProcess process(arguments);
    const int code = process.Wait(timeoutMs);
    // Has to be read before process is destroyed, which deletes the file.
    if (output) *output = process.Output();
    return code;
}

bool Logged(const tsm::log::Capture& capture, const std::string& text) {
    for (const tsm::log::Record& record : capture.Records())
        if (record.message.find(text) != std::string::npos) return true;
    return false;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

namespace {

// Binds a copy of the file with one more line over it, in this mount namespace only.
bool BindWithLine(const std::string& file, const std::string& line, std::string* why) {
    char copy[] = "/tmp/tsm-account-XXXXXX";
    const int fd = ::mkstemp(copy);
    if (fd < 0) return *why = "mkstemp: " + std::string(std::strerror(errno)), false;
    ::close(fd);
    // The copy gets mode 0644 because mkstemp creates it as 0600, and other accounts must be able
    // to read the account files.
    WriteFile(copy, ReadFile(file) + line);
    ::chmod(copy, 0644);
    const bool bound = ::mount(copy, file.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!bound) *why = "bind " + file + ": " + std::strerror(errno);
    ::unlink(copy);  // the mount keeps the file
    return bound;
}

}  // namespace

ReachableServerProgram::ReachableServerProgram(const std::string& account) {
    const std::string copy = m_Dir.File("TesmarinMediaServer");
    std::error_code error;
    if (::chmod(m_Dir.Path().c_str(), 0755) != 0) {
        m_Why = "chmod " + m_Dir.Path() + ": " + std::strerror(errno);
        return;
    }
    if (!std::filesystem::copy_file(TSM_SERVER_PROGRAM, copy, error)) {
        m_Why = "copy " + std::string(TSM_SERVER_PROGRAM) + ": " + error.message();
        return;
    }
    if (::chmod(copy.c_str(), 0755) != 0) {
        m_Why = "chmod " + copy + ": " + std::strerror(errno);
        return;
    }
    // Open modes on the copy and its folder are not enough, since a closed folder further up still
    // blocks the account.
    if (!tsm::server::AccountCanExecute(account, copy)) {
        m_Why = "the account " + account + " cannot run " + copy +
                " (a folder on the way to the temporary folder is closed to it; TMPDIR is " +
                (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "unset") + ")";
        return;
    }
    // Set only after every step succeeded, so an empty path means failure.
    m_Path = copy;
}

bool InstallBuildInto(const std::string& prefix, std::string* output) {
    const ProcessResult install =
        RunProcess({TSM_CMAKE_COMMAND, "--install", TSM_BUILD_DIR, "--prefix", prefix}, 180000);
    *output = install.output;
    return install.exitCode == 0;
}

bool MakeServiceUserKnownPrivately(std::string* why) {
    if (::getpwnam("tesmarin")) return true;
    // The order matters: first a mount namespace of its own, then private propagation, and only
    // then the binds, which could otherwise spread to the machine's own /etc.
    if (::unshare(CLONE_NEWNS) != 0) return *why = "unshare: " + std::string(std::strerror(errno)), false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return *why = "private mounts: " + std::string(std::strerror(errno)), false;
    // Ids no account of this machine uses.
    gid_t id = 64990;
    while ((::getpwuid(id) || ::getgrgid(id)) && id < 65500) ++id;
    // One number serves as both user and group id, which is why the search above looks in both
    // databases.
    const std::string number = std::to_string(id);
    return BindWithLine("/etc/passwd",
                        "tesmarin:x:" + number + ":" + number + "::/var/lib/tesmarin-media:/usr/sbin/nologin\n", why) &&
           BindWithLine("/etc/group", "tesmarin:x:" + number + ":\n", why);
}

}  // namespace tsm::test
