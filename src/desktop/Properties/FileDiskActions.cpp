#include "desktop/Properties/FileDiskActions.h"

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Properties/DiskFileOperations.h"
#include "platform/runtime/PathUtil.h"

namespace {
constexpr unsigned kFailed = 643;
constexpr unsigned kFailedDetails = 642;
constexpr const char* kFileDiskActionsSource = "FileDiskActions";

std::string TargetIn(const std::string& folder, const std::string& path) {
    std::string name = path;
    tsm::path::StripPath(name);
    std::string target = folder;
    tsm::path::Append(target, name);
    return target;
}
}  // namespace

CFileDiskActions::CFileDiskActions(CDB& db, long long selectedFolder, Show show)
    : m_DB(db), m_SelectedFolder(selectedFolder), m_Show(std::move(show)) {}

void CFileDiskActions::Failed(const char* operation, int code) {
    DESKTOP_LOG(SEVERE, kFileDiskActionsSource, "CFileDiskActions::Failed", "Error in %s: %d (%d)", operation, code, 0);
    TaskDialogContent error;
    error.icon = TaskDialogContent::kError;
    error.mainInstruction = CMsg(kFailed).Text();
    error.content = CMsg::Format(kFailedDetails, {static_cast<long long>(code), 0LL});
    error.buttons = {{1, "OK"}};
    m_Show(error);
}

bool CFileDiskActions::FileMove(CDBItemFile& file, const std::string& folder, bool onDisk) {
    const std::string target = TargetIn(folder, file.Path);
    if (onDisk) {
        DESKTOP_LOG(INFO, kFileDiskActionsSource, "CFileDiskActions::FileMove", "Moving from: %s, to: %s",
                    file.Path.c_str(), target.c_str());
        if (const int code = CDiskFileOperations::MoveOnDisk(file.Path, target); code != 0) {
            Failed("move", code);
            return false;
        }
    }
    m_DB.SetFilePath(file.ID, target);
    file.Path = target;
    if (m_SelectedFolder > 0) m_DB.RemoveFileFromFolder(file.ID, m_SelectedFolder);
    return true;
}

bool CFileDiskActions::FileCopy(const CDBItemFile& file, const std::string& folder) {
    const std::string target = TargetIn(folder, file.Path);
    DESKTOP_LOG(INFO, kFileDiskActionsSource, "CFileDiskActions::FileCopy", "Copying from: %s, to: %s",
                file.Path.c_str(), target.c_str());
    if (const int code = CDiskFileOperations::CopyOnDisk(file.Path, target); code != 0) {
        Failed("copy", code);
        return false;
    }
    return true;
}

bool CFileDiskActions::FileRename(CDBItemFile& file, const std::string& name) {
    if (!CDiskFileOperations::IsPlainName(name)) {
        TaskDialogContent refusal;
        refusal.icon = TaskDialogContent::kError;
        refusal.mainInstruction = CMsg(kBadName).Text();
        refusal.buttons = {{1, "OK"}};
        m_Show(refusal);
        return false;
    }
    std::string target = file.Path;
    tsm::path::RemoveFileSpec(target);
    tsm::path::Append(target, name);
    std::string extension = file.Extension;
    if (extension.empty()) {
        extension = tsm::path::Extension(file.Path);
        if (!extension.empty()) extension.erase(0, 1);
    }
    if (!extension.empty()) target += "." + extension;
    DESKTOP_LOG(INFO, kFileDiskActionsSource, "CFileDiskActions::FileRename", "Renaming from: %s, to: %s",
                file.Path.c_str(), target.c_str());
    if (target == file.Path) return true;
    if (const int code = CDiskFileOperations::MoveOnDisk(file.Path, target); code != 0) {
        Failed("rename", code);
        return false;
    }
    m_DB.SetFilePath(file.ID, target);
    file.Path = target;
    return true;
}
