#pragma once
// Sets the user's locale through the environment, as a program start does, and
// puts the C.UTF-8 locale back afterwards. Header only: it needs the core's
// formatting, which the support library does not link.

#include <locale.h>

#include <cstdlib>

#include "core/Database/Main/DBFuncs.h"

namespace tsm::test {

class UserLocale {
public:
    explicit UserLocale(const char* name) {
        locale_t probe = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
        m_Available = probe != static_cast<locale_t>(0);
        if (probe) freelocale(probe);
        if (!m_Available) return;
        ::setenv("LC_ALL", name, 1);
        CDBFuncs::SetLocale();
    }
    ~UserLocale() {
        ::setenv("LC_ALL", "C.UTF-8", 1);
        CDBFuncs::SetLocale();
        ::unsetenv("LC_ALL");
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
    bool Available() const { return m_Available; }

private:
    bool m_Available;
};

}  // namespace tsm::test
