#include "desktop/Properties/DiskFileOperations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/DesktopSide.h"
#include "desktop/Widgets/DialogService.h"
#include "desktop/Base/Msg.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kDiskFileOperationsSource = "GUIFuncs";
using tsm::desktop::kServerFlag;

bool TooLong(const std::string& path) { return path.size() >= PATH_MAX; }

// The target folder joined with the file name of the current path.
std::string TargetIn(const std::string& folder, const std::string& path) {
    return (fs::path(folder) / fs::path(path).filename()).string();
}

// Copies the file's bytes and times to a new file; a partial copy is removed.
int CopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error))) return EEXIST;
    const fs::path folder = fs::path(to).parent_path();
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) return error.value();
    if (!fs::is_regular_file(from, error)) return error ? error.value() : ENOENT;
    // copy_file with none fails on an existing target instead of replacing it.
    if (!fs::copy_file(from, to, fs::copy_options::none, error)) {
        const int code = error ? error.value() : EIO;
        if (code != EEXIST) fs::remove(to, error);
        return code;
    }
    const auto written = fs::last_write_time(from, error);
    if (!error) fs::last_write_time(to, written, error);
    return 0;
}
// The second half of a move: the source goes, or the target made for it does.
int RemoveSourceOrUndo(const std::string& from, const std::string& to) {
    if (::unlink(from.c_str()) == 0) return 0;
    const int code = errno;
    ::unlink(to.c_str());
    return code;
}
}  // namespace

bool CDiskFileOperations::IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string CDiskFileOperations::BareName(const std::string& path) { return fs::path(path).stem().string(); }

int CDiskFileOperations::MoveOnDisk(const std::string& from, const std::string& to) {
    if (TooLong(from) || TooLong(to)) return ENAMETOOLONG;
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error))) return EEXIST;
    const fs::path folder = fs::path(to).parent_path();
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) return error.value();
    // link + unlink never replaces a target that appeared meanwhile, as rename would.
    // A source that cannot be removed takes the new name back: the move happens
    // whole or not at all, never leaving the file in two folders.
    if (::link(from.c_str(), to.c_str()) == 0) return RemoveSourceOrUndo(from, to);
    const int linkError = errno;
    if (linkError == EEXIST) return EEXIST;
    if (linkError != EXDEV && linkError != EPERM && linkError != ENOTSUP) return linkError;
    if (linkError != EXDEV) {
        // File systems without hard links: a rename after the check above.
        if (std::rename(from.c_str(), to.c_str()) == 0) return 0;
        if (errno != EXDEV) return errno;
    }
    if (const int code = CopyFile(from, to)) return code;
    return RemoveSourceOrUndo(from, to);
}

int CDiskFileOperations::CopyOnDisk(const std::string& from, const std::string& to) {
    if (TooLong(from) || TooLong(to)) return ENAMETOOLONG;
    return CopyFile(from, to);
}

void CDiskFileOperations::ShowFailure(QWidget* parent, int code) {
    TaskDialogContent spec;
    spec.icon = TaskDialogContent::kError;
    spec.mainInstruction = CMsg(643);
    // The second number is the aborted flag; nothing here is ever aborted by the user.
    spec.content = CMsg::Format(642, {static_cast<long long>(code), 0LL});
    spec.cancellable = true;
    CDialogService::Instance().ShowTaskDialog(parent, spec);
}

CDiskFileOperations::Result CDiskFileOperations::FileMove(CDBItemFile& file, const std::string& targetFolder,
                                                          bool moveOnDisk, long long selectedFolderID,
                                                          QWidget* parent) {
    const char* const function = "CGUIFuncs::FileMove";
    const std::string target = TargetIn(targetFolder, file.Path);
    if (moveOnDisk) {
        DESKTOP_LOG(INFO, kDiskFileOperationsSource, function, "Moving from: %s, to: %s", file.Path.c_str(),
                    target.c_str());
        if (const int code = MoveOnDisk(file.Path, target)) {
            DESKTOP_LOG(SEVERE, kDiskFileOperationsSource, function, "Error in move: %d (%d)", code, 0);
            ShowFailure(parent, code);
            return Result::kFailed;
        }
    }
    CDB* db = CDB::GetDB(kServerFlag);
    db->SetFilePath(file.ID, target);
    file.Path = target;
    if (selectedFolderID > 0) db->RemoveFileFromFolder(file.ID, selectedFolderID);
    return Result::kDone;
}

CDiskFileOperations::Result CDiskFileOperations::FileCopy(const CDBItemFile& file, const std::string& targetFolder,
                                                          QWidget* parent) {
    const char* const function = "CGUIFuncs::FileCopy";
    const std::string target = TargetIn(targetFolder, file.Path);
    DESKTOP_LOG(INFO, kDiskFileOperationsSource, function, "Copying from: %s, to: %s", file.Path.c_str(),
                target.c_str());
    if (const int code = CopyOnDisk(file.Path, target)) {
        DESKTOP_LOG(SEVERE, kDiskFileOperationsSource, function, "Error in copy: %d (%d)", code, 0);
        ShowFailure(parent, code);
        return Result::kFailed;
    }
    return Result::kDone;
}

CDiskFileOperations::Result CDiskFileOperations::FileRename(CDBItemFile& file, const std::string& newName,
                                                            QWidget* parent) {
    const char* const function = "CGUIFuncs::FileRename";
    if (!IsPlainName(newName)) {
        DESKTOP_LOG(SEVERE, kDiskFileOperationsSource, function, "Error in rename: %d (%d)", EINVAL, 0);
        ShowFailure(parent, EINVAL);
        return Result::kFailed;
    }
    std::string target = (fs::path(file.Path).parent_path() / newName).string();
    if (!file.Extension.empty()) target += "." + file.Extension;
    DESKTOP_LOG(INFO, kDiskFileOperationsSource, function, "Renaming from: %s, to: %s", file.Path.c_str(),
                target.c_str());
    if (const int code = MoveOnDisk(file.Path, target)) {
        DESKTOP_LOG(SEVERE, kDiskFileOperationsSource, function, "Error in rename: %d (%d)", code, 0);
        ShowFailure(parent, code);
        return Result::kFailed;
    }
    CDB::GetDB(kServerFlag)->SetFilePath(file.ID, target);
    file.Path = target;
    return Result::kDone;
}
