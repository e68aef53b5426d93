#pragma once
// Keeps the machine from going to sleep while a renderer reads media from it. As
// long as one lease lives, the program holds a logind inhibitor lock against
// sleep and idle actions; the last lease to go releases it. Without logind (no
// system bus, a container) there is nothing to hold and leases cost nothing.

namespace tsm::os {

class SleepInhibitor {
public:
    class Lease {
    public:
        Lease();
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
    };
};

}  // namespace tsm::os
