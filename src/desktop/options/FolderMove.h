#pragma once
// Moving the transcoding folder's contents to a new folder without ever losing or
// overwriting a file: entries move one by one (a rename where the file system
// allows, else an exclusive copy and then removal), a symbolic link moves as a
// link and is never followed, and a name the target already holds stays where it
// is and fails the move. Not yet wired into the File Locations page.
#include <string>
#include <system_error>

namespace tsm::options {

struct FolderMoveResult {
    enum Outcome {
        kMoved,         // moved, the old folder removed
        kOldKept,       // moved, but the old folder was not empty afterwards (or not removable)
        kRefused,       // the target is the old folder, lies inside it or holds it
        kFailed,        // an entry could not be moved; the old folder is still the one to use
    } outcome = kMoved;
    std::string target;  // "<chosen>/Tesmarin_Transcoding/"
    std::error_code error;
};

// Moves the contents of `oldFolder` into `chosen`/Tesmarin_Transcoding.
FolderMoveResult MoveTranscodingFolder(const std::string& oldFolder, const std::string& chosen);

// Moves every entry of `from` into `to` (made when missing); stops at the first failure.
std::error_code MoveFolderEntries(const std::string& from, const std::string& to);

}  // namespace tsm::options
