#include "support/ThrowawayAccounts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/NetNamespace.h"

namespace tsm::test {

namespace {

constexpr const char* kUserAdd = "/usr/sbin/useradd";
constexpr const char* kUserDel = "/usr/sbin/userdel";
constexpr const char* kGroupAdd = "/usr/sbin/groupadd";
constexpr const char* kGroupDel = "/usr/sbin/groupdel";

// Letters and digits no other run takes: the process id and a random part.
std::string NewSuffix() {
    std::random_device random;
    std::string suffix = std::to_string(::getpid());
    for (int i = 0; i < 4; ++i) suffix += static_cast<char>('a' + random() % 26);
    return suffix;
}

}  // namespace

ThrowawayAccounts::ThrowawayAccounts() {
    if (::geteuid() != 0) {
        m_Why = "making accounts needs root";
        return;
    }
    for (const char* tool : {kUserAdd, kUserDel, kGroupAdd, kGroupDel})
        if (::access(tool, X_OK) != 0) {
            m_Why = std::string(tool) + " missing (package passwd)";
            return;
        }
    const std::string suffix = NewSuffix();
    m_GroupName = "tsmg" + suffix;
    m_Service.name = "tsms" + suffix;
    m_Desktop.name = "tsmd" + suffix;

    // The remover first, so that whatever gets made is removed. It waits for the end
    // of a pipe only this process holds (close-on-exec: no child inherits it).
    int alive[2];
    if (::pipe2(alive, O_CLOEXEC) != 0) {
        m_Why = "pipe failed";
        return;
    }
    const std::string script = std::string("read _; ") + kUserDel + " -f \"$1\"; " + kUserDel + " -f \"$2\"; " +
                               kGroupDel + " \"$2\"; " + kGroupDel + " \"$3\"";
    std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh", m_Service.name, m_Desktop.name, m_GroupName};
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    m_Remover = ::fork();
    if (m_Remover == 0) {
        // A session of its own: a kill of the test's process group leaves it waiting.
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(alive[0], STDIN_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(alive[0]);
    m_Alive = alive[1];
    if (m_Remover < 0) {
        m_Why = "fork failed";
        return;
    }

    if (!Run({kGroupAdd, m_GroupName}) ||
        !Run({kUserAdd, "-M", "-N", "-g", m_GroupName, "-d", "/nonexistent", "-s", "/usr/sbin/nologin",
              m_Service.name}) ||
        !Run({kUserAdd, "-M", "-U", "-G", m_GroupName, "-d", "/nonexistent", "-s", "/usr/sbin/nologin",
              m_Desktop.name}) ||
        !Find(m_Service) || !Find(m_Desktop))
        return;
    const group* shared = ::getgrnam(m_GroupName.c_str());
    if (!shared) {
        m_Why = "group " + m_GroupName + " not found after groupadd";
        return;
    }
    m_Group = shared->gr_gid;
}

ThrowawayAccounts::~ThrowawayAccounts() {
    if (m_Alive >= 0) ::close(m_Alive);
    if (m_Remover <= 0) return;
    // useradd's own lock may hold it up a little while another test makes accounts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(m_Remover, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::vector<std::string> ThrowawayAccounts::As(const ThrowawayAccount& account) {
    // Ended with the test, however it ends: nothing runs on under an account that is gone.
    return {"/usr/bin/setpriv",
            "--reuid=" + std::to_string(account.uid),
            "--regid=" + std::to_string(account.gid),
            "--init-groups",
            "--pdeathsig=KILL",
            "--"};
}

bool ThrowawayAccounts::Run(const std::vector<std::string>& argv) {
    // Another test making accounts at the same time holds the account files' lock for a moment.
    ProcessResult result;
    for (int attempt = 0; attempt < 100; ++attempt) {
        result = RunProcess(argv, 30000);
        if (result.exitCode == 0) return true;
        if (result.output.find("lock") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    m_Why = argv.front() + " " + argv.back() + " failed: " + result.output;
    return false;
}

bool ThrowawayAccounts::Find(ThrowawayAccount& account) {
    const passwd* entry = ::getpwnam(account.name.c_str());
    if (!entry) {
        m_Why = "account " + account.name + " not found after useradd";
        return false;
    }
    account.uid = entry->pw_uid;
    account.gid = entry->pw_gid;
    return true;
}

}  // namespace tsm::test
