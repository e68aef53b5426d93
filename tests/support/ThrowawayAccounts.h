#pragma once
// Accounts made for one test with groupadd and useradd (the test runs as root), as
// the service set-up has them: a group, a service account whose own group it is,
// and a desktop account with a group of its own that is a member of it. The names
// are new for every run. They are removed when the object dies and, when the test's
// process ends any other way (a crash, the kill of a time-out), by a remover process
// of their own that waits for the test's process to go.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tsm::test {

struct ThrowawayAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;  // its own group
};

class ThrowawayAccounts {
public:
    ThrowawayAccounts();
    ~ThrowawayAccounts();
    ThrowawayAccounts(const ThrowawayAccounts&) = delete;
    ThrowawayAccounts& operator=(const ThrowawayAccounts&) = delete;

    // False, with the reason, when they could not all be made.
    bool Ok() const { return m_Why.empty(); }
    const std::string& Why() const { return m_Why; }

    const std::string& GroupName() const { return m_GroupName; }
    gid_t Group() const { return m_Group; }
    const ThrowawayAccount& Service() const { return m_Service; }
    const ThrowawayAccount& Desktop() const { return m_Desktop; }

    // The start of a command line that runs a program as the account, with its groups;
    // the program is killed when the thread that started it ends.
    static std::vector<std::string> As(const ThrowawayAccount& account);

private:
    bool Run(const std::vector<std::string>& argv);
    bool Find(ThrowawayAccount& account);

    std::string m_GroupName;
    gid_t m_Group = 0;
    ThrowawayAccount m_Service;
    ThrowawayAccount m_Desktop;
    std::string m_Why;
    pid_t m_Remover = -1;
    int m_Alive = -1;  // the remover acts once this pipe's end is closed
};

}  // namespace tsm::test
