#pragma once
// Verbs that change the system need root: there is no silent elevation here, so
// a verb run without the rights says so and ends with a failure code.

namespace tsm::server {

// True for root. Otherwise false, after logging SEVERE that the verb needs root.
bool HasAdminRights(const char* verb);

}  // namespace tsm::server
