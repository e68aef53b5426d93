/*
 * Carries out moves, copies and renames in an order meant to keep the disk and the library in
 * agreement. FileMove and FileRename work out a target path and hand it to Relocate, which asks
 * the library, moves on disk, stores the path, and moves the file back if storing is refused.
 * FileCopy goes straight to the disk. Error codes of the disk operations are reported through
 * Failed, library refusals through Refused, and both end in a box shown by m_Show.
 */
#include "desktop/Properties/FileDiskActions.h"

#include <cerrno>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Properties/DiskFileOperations.h"
#include "platform/runtime/PathUtil.h"

namespace {
constexpr unsigned kFailed = 643;
constexpr unsigned kFailedDetails = 642;
constexpr const char* kFileDiskActionsSource = "GUIFuncs";

// Keeps the file's own name and changes only the folder: "/old/a.mkv" with the folder "/new" gives
// "/new/a.mkv". StripPath and Append change their first argument in place, hence the copies.
std::string TargetIn(const std::string& folder, const std::string& path) {
    std::string name = path;
    tsm::path::StripPath(name);
    std::string target = folder;
    tsm::path::Append(target, name);
    return target;
}

TaskDialogContent ErrorBox(const std::string& instruction, const std::string& content) {
    TaskDialogContent error;
    error.icon = TaskDialogContent::kError;
    error.mainInstruction = instruction;
    error.content = content;
    error.buttons = {{1, "OK"}};
    error.cancellable = true;
    return error;
}
}  // namespace

CFileDiskActions::CFileDiskActions(CDB& db, long long selectedFolder, Show show)
    : m_DB(db), m_SelectedFolder(selectedFolder), m_Show(std::move(show)) {}

void CFileDiskActions::Failed(const char* operation, int code) {
    DESKTOP_LOG(SEVERE, kFileDiskActionsSource, "CGUIFuncs::FileOperation", "Error in %s: %d (%d)", operation, code, 0);
    // The second number is the aborted flag; nothing here is ever aborted by the user.
    m_Show(ErrorBox(CMsg(kFailed).Text(), CMsg::Format(kFailedDetails, {static_cast<long long>(code), 0LL})));
}

// Shares the main instruction with Failed, but explains the refusal with a message text and the
// path concerned instead of an error code.
void CFileDiskActions::Refused(unsigned content, const std::string& path) {
    m_Show(ErrorBox(CMsg(kFailed).Text(), CMsg(content).Text() + "\n\n" + path));
}

// With no stored extension, "/v/a.mkv" renamed to "b" gives "/v/b.mkv". The name is not examined
// for an extension of its own, so it is expected without one.
std::string CFileDiskActions::RenameTarget(const CDBItemFile& file, const std::string& name) {
    std::string target = file.Path;
    tsm::path::RemoveFileSpec(target);
    tsm::path::Append(target, name);
    std::string extension = file.Extension;
    if (extension.empty()) {
        extension = tsm::path::Extension(file.Path);
        // The path's extension comes with its dot, which is dropped here because the dot is added
        // again below.
        if (!extension.empty()) extension.erase(0, 1);
    }
    // A file without any extension gets the bare name, with no trailing dot.
    if (!extension.empty()) target += "." + extension;
    return target;
}

// The record's Path changes only after both disk and library have accepted the target. Until then
// it still names the source, which the move back relies on.
bool CFileDiskActions::Relocate(CDBItemFile& file, const std::string& target, bool onDisk, const char* operation) {
    // Renames are logged under this function name too; the operation word in the message tells
    // them apart.
    const char* const function = "CGUIFuncs::FileMove";
    // Files.Path is unique: a path the library lists for another file (one deleted
    // outside the program) would refuse the new path after the disk had moved.
    if (const long long listed = m_DB.GetFileID(target); listed > 0 && listed != file.ID) {
        DESKTOP_LOG(SEVERE, kFileDiskActionsSource, function, "Error in %s: the library lists %s already (file %lld)",
                    operation, target.c_str(), listed);
        Refused(kListedAlready, target);
        return false;
    }
    // Without onDisk only the library's path is changed, and the file is not touched.
    if (onDisk) {
        if (const int code = CDiskFileOperations::MoveOnDisk(file.Path, target); code != 0) {
            Failed(operation, code);
            return false;
        }
    }
    if (!m_DB.SetFilePath(file.ID, target)) {
        DESKTOP_LOG(SEVERE, kFileDiskActionsSource, function, "Error in %s: the library refused the path %s", operation,
                    target.c_str());
        // Nothing was moved in this case, so there is nothing to undo and the refusal is enough.
        if (!onDisk) {
            Refused(kListedAlready, target);
            return false;
        }
        // The disk goes back to what the library says.
        if (const int code = CDiskFileOperations::MoveOnDisk(target, file.Path); code != 0) {
            DESKTOP_LOG(SEVERE, kFileDiskActionsSource, function, "Could not move back (%d), the file is at: %s", code,
                        target.c_str());
            // The move back failed as well: the file stays at the target while the library keeps
            // the old path, so the message has to name where the file really is.
            Refused(kLeftAtTarget, target);
            return false;
        }
        Refused(kMovedBack, file.Path);
        return false;
    }
    file.Path = target;
    return true;
}

// When the file already lies in the folder, the target equals its path and Relocate is skipped,
// but the file is still unlinked from the selected folder. A failed relocation returns before
// that, so the file keeps its place in the tree.
bool CFileDiskActions::FileMove(CDBItemFile& file, const std::string& folder, bool onDisk) {
    const std::string target = TargetIn(folder, file.Path);
    if (onDisk)
        DESKTOP_LOG(INFO, kFileDiskActionsSource, "CGUIFuncs::FileMove", "Moving from: %s, to: %s", file.Path.c_str(),
                    target.c_str());
    if (target != file.Path && !Relocate(file, target, onDisk, "move")) return false;
    if (m_SelectedFolder > 0) m_DB.RemoveFileFromFolder(file.ID, m_SelectedFolder);
    return true;
}

bool CFileDiskActions::FileCopy(const CDBItemFile& file, const std::string& folder) {
    const std::string target = TargetIn(folder, file.Path);
    DESKTOP_LOG(INFO, kFileDiskActionsSource, "CGUIFuncs::FileCopy", "Copying from: %s, to: %s", file.Path.c_str(),
                target.c_str());
    if (const int code = CDiskFileOperations::CopyOnDisk(file.Path, target); code != 0) {
        Failed("copy", code);
        return false;
    }
    return true;
}

bool CFileDiskActions::FileRename(CDBItemFile& file, const std::string& name) {
    // Checked before a target is built, because the name is appended to the folder as it stands.
    if (!CDiskFileOperations::IsPlainName(name)) {
        DESKTOP_LOG(SEVERE, kFileDiskActionsSource, "CGUIFuncs::FileRename", "Error in rename: %d (%d)", EINVAL, 0);
        TaskDialogContent refusal = ErrorBox(CMsg(kBadName).Text(), {});
        m_Show(refusal);
        return false;
    }
    const std::string target = RenameTarget(file, name);
    DESKTOP_LOG(INFO, kFileDiskActionsSource, "CGUIFuncs::FileRename", "Renaming from: %s, to: %s", file.Path.c_str(),
                target.c_str());
    if (target == file.Path) return true;
    // A rename always includes the disk, unlike a move, where the caller decides.
    return Relocate(file, target, true, "rename");
}
