/*
 * Asks the database layer whether the user is an administrator; an int thrown there is logged and
 * counts as no, so a failed check refuses the verb.
 */
#include "server/AdminRights.h"

#include "core/Database/Main/DBFuncs.h"
#include "server/ServerLog.h"

namespace tsm::server {

bool HasAdminRights(const char* verb) {
    bool admin = false;
    try {
        admin = CDBFuncs::IsUserAdmin();
    } catch (int error) {
        SERVER_LOG(SEVERE, "IsUserAdmin", "Failed to retrieve admin status: %ld", static_cast<long>(error));
        admin = false;
    }
    if (!admin) SERVER_LOG(SEVERE, "IsUserAdmin", "\"%s\" needs administrator rights: run it as root", verb);
    return admin;
}

}  // namespace tsm::server
