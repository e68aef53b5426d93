/*
 * Moves a folder's entries into a fixed-name subfolder of the chosen place, by rename or, between
 * file systems, by copy and removal. MoveTranscodingFolder refuses overlapping folders, lists the
 * entries, then moves them one at a time; MoveEntry and MoveFolderEntries call each other to go
 * down into folders. A cancel between top-level entries sends the moved ones back in reverse
 * through the same MoveEntry. The first entry that fails ends the move.
 */
#include "desktop/Options/FolderMove.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace tsm::options {
namespace {
constexpr const char* kFolderName = "Tesmarin_Transcoding";

// Reads errno, so it must run before any other call that may change it.
std::error_code LastError() { return {errno, std::generic_category()}; }

// A regular file copied into a name that must not exist yet, then the source removed.
std::error_code CopyThenRemove(const fs::path& from, const fs::path& to) {
    // O_NOFOLLOW makes the open fail if the name has become a symbolic link since MoveEntry looked
    // at it.
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return LastError();
    struct stat info {};
    ::fstat(in, &info);
    // O_EXCL fails on a taken name instead of overwriting it; the mode carries over the source's
    // permission bits, less the process's umask.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        const std::error_code error = LastError();
        ::close(in);
        return error;
    }
    std::error_code error;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = LastError();
            break;
        }
        // A write may take only part: if 40000 of 65536 bytes go out, the next starts at offset
        // 40000 for the other 25536. An interrupted write is tried again.
        for (ssize_t done = 0; done < got && !error;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR) error = LastError();
            if (put > 0) done += put;
        }
        if (error) break;
    }
    // Flushed before the source is unlinked, so that the copy does not exist only in memory when
    // the original goes.
    if (!error && ::fsync(out) != 0) error = LastError();
    ::close(in);
    // Closing can report a late write error, so it counts too, unless an earlier error is already
    // held.
    if (::close(out) != 0 && !error) error = LastError();
    if (error) {
        // Our own partial copy only: the name did not exist before (O_EXCL).
        ::unlink(to.c_str());
        return error;
    }
    return ::unlink(from.c_str()) == 0 ? std::error_code{} : LastError();
}

std::error_code MoveEntry(const fs::path& from, const fs::path& to) {
    // The kernel refuses a taken name in the same step as the rename, which a separate look
    // beforehand could not guarantee.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Kept now, because the status queries below may overwrite errno.
    const int renameError = errno;
    std::error_code error;
    const fs::file_status source = fs::symlink_status(from, error);
    if (error) return error;
    const fs::file_status target = fs::symlink_status(to, error);
    const bool targetExists = !error && fs::exists(target);
    // Two real folders of one name: their contents merge, entry by entry.
    if (targetExists && fs::is_directory(source) && fs::is_directory(target)) return MoveFolderEntries(from, to);
    // EXDEV means two file systems, where a copy can still do the job; any other cause, such as a
    // taken name, is final.
    if (renameError != EXDEV) return {renameError, std::generic_category()};
    if (fs::is_symlink(source)) {
        const fs::path link = fs::read_symlink(from, error);
        if (error) return error;
        fs::create_symlink(link, to, error);  // fails on an existing name
        if (error) return error;
        fs::remove(from, error);
        return error;
    }
    if (fs::is_directory(source)) {
        // create_directory returns false without an error when the folder is already there; that
        // is turned into file_exists.
        if (!fs::create_directory(to, error) || error)
            return error ? error : std::make_error_code(std::errc::file_exists);
        return MoveFolderEntries(from, to);
    }
    if (fs::is_regular_file(source)) return CopyThenRemove(from, to);
    return std::make_error_code(std::errc::operation_not_supported);
}

// The folder as the file system names it, also when it does not exist yet.
fs::path Canonical(const std::string& folder) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::path(folder), error);
    if (error) path = fs::absolute(folder).lexically_normal();
    // A trailing slash leaves an empty last component, which would upset Holds: "/a/b/" becomes
    // "/a/b".
    return path.has_filename() ? path : path.parent_path();
}

bool Holds(const fs::path& outer, const fs::path& inner) {
    // Compares whole components, not characters: "/a/b" holds "/a/b/c" and itself, but not
    // "/a/bc".
    const auto mismatch = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return mismatch.first == outer.end();
}
}  // namespace

std::error_code MoveFolderEntries(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::create_directories(to, error);
    if (error) return error;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
        if (const std::error_code moved = MoveEntry(entry.path(), fs::path(to) / entry.path().filename())) return moved;
    }
    // A source that cannot be opened gives a loop without rounds, so that failure is seen only
    // here.
    if (error) return error;
    // A folder emptied by a merge goes; one still holding a kept entry stays.
    fs::remove(from, error);
    return {};
}

std::string TranscodingFolderTarget(const std::string& chosen) {
    return (Canonical(chosen) / kFolderName).string() + "/";
}

FolderMoveResult MoveTranscodingFolder(const std::string& oldFolder, const std::string& chosen,
                                       const MoveProgress& progress, const MoveCancelled& cancelled) {
    FolderMoveResult result;
    const fs::path old = Canonical(oldFolder);
    const fs::path target = Canonical(chosen) / kFolderName;
    result.target = TranscodingFolderTarget(chosen);
    // Checked before anything is created. With "/a/t" as both old and chosen folder, the target
    // "/a/t/Tesmarin_Transcoding" would lie inside the old one.
    if (Holds(old, target) || Holds(target, old)) {
        result.outcome = FolderMoveResult::kRefused;
        return result;
    }
    std::error_code error;
    fs::create_directories(target, error);
    // Listed in full first: this gives the total and avoids walking a folder while it is being
    // emptied.
    std::vector<fs::path> entries;
    if (!error)
        for (const fs::directory_entry& entry : fs::directory_iterator(old, error)) entries.push_back(entry.path());
    const std::size_t total = entries.size();
    std::size_t moved = 0;
    for (; moved < total && !error; ++moved) {
        if (progress) progress(moved, total);
        if (cancelled && cancelled()) break;
        error = MoveEntry(entries[moved], target / entries[moved].filename());
    }
    // Without an error, fewer than the total can only mean a cancel. Stopped before the last of 3,
    // moved is 2, and entries 1 and 0 go back; an error on the way back turns the outcome into
    // kFailed.
    if (!error && moved < total) {
        // Cancelled: the copies go back, so that one folder holds them all again.
        while (moved > 0 && !error) {
            --moved;
            error = MoveEntry(target / entries[moved].filename(), entries[moved]);
        }
        std::error_code kept;
        fs::remove(target, kept);  // only when nothing else is in it
        result.outcome = error ? FolderMoveResult::kFailed : FolderMoveResult::kCancelled;
        result.error = error;
        if (progress) progress(total, total);
        return result;
    }
    if (progress) progress(total, total);  // the move has ended, whatever came of it
    if (error) {
        result.outcome = FolderMoveResult::kFailed;
        result.error = error;
        return result;
    }
    // Removed only when empty: anything left in it stays.
    if (!fs::remove(old, result.error) || result.error) result.outcome = FolderMoveResult::kOldKept;
    return result;
}

}  // namespace tsm::options
