#pragma once
// Moving the transcoding folder's contents to a new folder without ever losing or
// overwriting a file: entries move one by one (a rename where the file system
// allows, else an exclusive copy and then removal), a symbolic link moves as a
// link and is never followed, and a name the target already holds stays where it
// is and fails the move.
#include <cstddef>
#include <functional>
#include <string>
#include <system_error>

namespace tsm::options {

struct FolderMoveResult {
    enum Outcome {
        kMoved,      // moved, the old folder removed
        kOldKept,    // moved, but the old folder was not empty afterwards (or not removable)
        kRefused,    // the target is the old folder, lies inside it or holds it
        kFailed,     // an entry could not be moved; the old folder is still the one to use
        kCancelled,  // stopped by the user: what had moved went back; the old folder is still the one to use
    } outcome = kMoved;
    std::string target;  // "<chosen>/Tesmarin_Transcoding/"
    std::error_code error;
};

// Told how many of the old folder's entries have moved, out of how many; the last call
// gives the total twice, also when the move failed part way.
using MoveProgress = std::function<void(std::size_t moved, std::size_t total)>;

// Asked between entries: true stops the move.
using MoveCancelled = std::function<bool()>;

// Where a move into `chosen` puts the contents: "<chosen>/Tesmarin_Transcoding/".
std::string TranscodingFolderTarget(const std::string& chosen);

// Moves the contents of `oldFolder` into `chosen`/Tesmarin_Transcoding.
FolderMoveResult MoveTranscodingFolder(const std::string& oldFolder, const std::string& chosen,
                                       const MoveProgress& progress = {}, const MoveCancelled& cancelled = {});

// What a long step (the server's stop, a folder's move) is given by whoever runs it.
struct LongStep {
    MoveCancelled cancelled;
    MoveProgress progress;
};
// Runs a long step, off the window's thread under a progress the user may cancel in
// the program; `label` says what it does.
using LongStepRunner = std::function<void(const std::string& label, const std::function<void(const LongStep&)>& step)>;

// Moves every entry of `from` into `to` (made when missing); stops at the first failure.
std::error_code MoveFolderEntries(const std::string& from, const std::string& to);

}  // namespace tsm::options
