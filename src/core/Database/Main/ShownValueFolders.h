#pragma once
// The condition that keeps a criteria folder's value sub-folder out of a
// renderer's listings when every file in it (or in the value folders below it)
// is hidden by the renderer's parental level: it would show a genre or an actor
// named after hidden films, and browse empty. Other folders pass.

#include <string>

namespace tsm::db {

// " AND (...)" for a statement over Folders whose parental level is the
// parameter `level` ("?2", "?4").
std::string ShownValueFolders(const std::string& level);

}  // namespace tsm::db
