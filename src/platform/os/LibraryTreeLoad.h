#pragma once
// Maps a shared library together with the libraries it needs, one file per
// dlopen, the needed ones first. The dynamic loader holds its lock through a
// whole dlopen, and every thread start of the process waits for that lock: a
// large tree opened in one call stops thread starts for as long as it takes,
// one file at a time only for as long as one file takes.

#include <string>
#include <vector>

namespace tsm::os {

// Opens `library` (a path or a soname) with `mode` after its tree; null when the
// library itself cannot be opened. A needed file that cannot be found or read
// is left to the loader, which then maps it with the library.
void* OpenLibraryTree(const std::string& library, int mode);

// The folders the dynamic loader searches for a bare soname (LD_LIBRARY_PATH, the
// program's run path, the system folders), as it reports them itself.
const std::vector<std::string>& LoaderSearchFolders();

}  // namespace tsm::os
