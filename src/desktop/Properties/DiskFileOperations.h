#pragma once
// The disk steps of moving, copying and renaming a library file (the library side
// is CFileDiskActions): an existing target is never replaced (there is no shell
// here to ask first), and a path longer than the system takes is refused rather
// than cut.

#include <string>

class CDiskFileOperations {
public:
    // Whether a typed name stays a plain file name inside its folder.
    static bool IsPlainName(const std::string& name);
    // The name of a path without its folder and extension ("/m/a.b.mkv" -> "a.b").
    static std::string BareName(const std::string& path);

    // The disk steps alone; an error number (0 on success). A move is a rename, or
    // across file systems a copy (with its times) whose source is removed only once
    // the copy is complete; missing target folders are made.
    static int MoveOnDisk(const std::string& from, const std::string& to);
    static int CopyOnDisk(const std::string& from, const std::string& to);
};
