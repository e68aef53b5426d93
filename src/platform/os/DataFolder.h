#pragma once
// The data folder holds the configuration database, the logs and, in a new
// installation, the other databases and the transcoding folder. It is, in order:
//   $TESMARIN_DATA_DIR when set and not empty;
//   /var/lib/tesmarin-media/ for root and for the service account "tesmarin";
//   $XDG_DATA_HOME/TesmarinMedia/ (an absolute XDG_DATA_HOME only), else
//   $HOME/.local/share/TesmarinMedia/.

#include <string>

namespace tsm::os {

// The data folder, ending with '/', created level by level when missing. A level
// that cannot be created is logged; the path is returned all the same.
std::string GetDataFolder();
// The data folder + "Logs/", created when missing; failures are not logged.
std::string GetLogsFolder();

// The policy above on given inputs (null for an unset variable), with no look at
// the system.
std::string DataFolderFor(const char* dataDir, bool systemAccount, const char* xdgDataHome, const char* home);

// Creates every missing level of the path (mode 0770 before the umask: the data
// is shared with the desktop user through the group, never with everyone); a level
// made inside a folder a group shares takes that folder's group and sharing
// (SharedFolder). True
// when the folder exists afterwards; `error` gets the errno of a failure.
bool CreateFolderLevels(const std::string& path, int* error = nullptr);

}  // namespace tsm::os
