#pragma once
// Moving, copying and renaming a library file on disk, as the list's commands and
// the file dialog's Actions menu do it. Each reports its own failure to the user
// and leaves the library as it was; a file of the same name at the target is never
// replaced.
#include <string>

class CDBItemFile;

class IFileDiskOps {
public:
    virtual ~IFileDiskOps() = default;
    // Moves the file into the folder (on disk only when asked), then stores the new
    // path and unlinks the file from the folder selected in the tree.
    virtual bool FileMove(CDBItemFile& file, const std::string& folder, bool onDisk) = 0;
    // Copies the file into the folder; the library is not changed.
    virtual bool FileCopy(const CDBItemFile& file, const std::string& folder) = 0;
    // Renames the file in its folder, keeping its extension, and stores the new path.
    virtual bool FileRename(CDBItemFile& file, const std::string& name) = 0;
};
