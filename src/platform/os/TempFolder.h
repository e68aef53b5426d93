#pragma once
// The process's own temporary folder: created on first use as
// "$TMPDIR/tesmarin-XXXXXX" with mode 0700 and removed with its contents when the
// process exits. Temporary files go in here rather than straight into a shared
// /tmp, where another account could plant a link under a name we are about to use.

#include <string>

namespace tsm::os {

class TempFolder {
public:
    TempFolder() = delete;

    // The folder, ending with '/'; "" when no folder could be created. Made again
    // (under a new name) if something removed it while the process ran.
    static std::string Path();

    // Creates a new empty file named prefix + six random characters + suffix in
    // the folder and returns its path; "" on failure or when prefix or suffix holds '/'.
    static std::string CreateTempFile(const std::string& prefix, const std::string& suffix);
};

}  // namespace tsm::os
