#pragma once
// Path operations on POSIX paths, '/' being the only separator. The in-place
// forms edit the caller's string, as the library and scanning code expect.

#include <string>
#include <string_view>

namespace tsm::path {

// Index of the first character of the file name; -1 when the path is empty or ends with '/'.
int FileNameIndex(std::string_view path);
// The extension with its dot (".mkv"), taken from the file name only; empty when there is none.
std::string Extension(std::string_view path);
// Drops the extension, dot included.
void RemoveExtension(std::string& path);
// Keeps the file name alone (empty when the path ends with '/').
void StripPath(std::string& path);
// Keeps the folder part: "/a/b.mkv" -> "/a", "/b.mkv" -> "/", "b.mkv" -> "". The
// root stays as it is. True when something was removed.
bool RemoveFileSpec(std::string& path);
// Joins with exactly one '/' between the parts; an empty part adds nothing.
void Append(std::string& path, std::string_view more);
// Appends '/' to a non-empty path that does not end with one.
void AddTrailingSlash(std::string& path);

// True only for a regular file (after following links). FIFOs, sockets and devices
// are never files to us: opening a FIFO blocks until a writer comes.
bool IsRegularFile(const std::string& path);

}  // namespace tsm::path
