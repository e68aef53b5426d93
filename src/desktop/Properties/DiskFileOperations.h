#pragma once
// Moving, copying and renaming a library file on disk, keeping the library's path
// in step. The library changes only after the disk did; an existing target is
// never replaced (there is no shell here to ask first), a name that would lead
// out of the file's folder is refused, and a path longer than the system takes is
// refused rather than cut. Failures are logged and shown as the move error.

#include <string>

class CDB;
class CDBItemFile;
class QWidget;

class CDiskFileOperations {
public:
    enum class Result { kDone, kFailed };

    // `selectedFolderID`: the folder the tree shows, from which a moved file is
    // unlinked (0: none). The library is reached on the calling thread's connection.
    static Result FileMove(CDBItemFile& file, const std::string& targetFolder, bool moveOnDisk,
                           long long selectedFolderID, QWidget* parent);
    static Result FileCopy(const CDBItemFile& file, const std::string& targetFolder, QWidget* parent);
    // `newName` is the name without folder and extension; the stored extension is kept.
    static Result FileRename(CDBItemFile& file, const std::string& newName, QWidget* parent);

    // Whether a typed name stays a plain file name inside its folder.
    static bool IsPlainName(const std::string& name);
    // The name of a path without its folder and extension ("/m/a.b.mkv" -> "a.b").
    static std::string BareName(const std::string& path);

    // The disk steps alone; an error number (0 on success). A move is a rename, or
    // across file systems a copy (with its times) whose source is removed only once
    // the copy is complete; missing target folders are made.
    static int MoveOnDisk(const std::string& from, const std::string& to);
    static int CopyOnDisk(const std::string& from, const std::string& to);

private:
    static void ShowFailure(QWidget* parent, int code);
};
