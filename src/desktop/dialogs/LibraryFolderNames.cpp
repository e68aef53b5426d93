/*
 * Looks up whether a folder's direct subfolders already include a title, ignoring case.
 */
#include "desktop/dialogs/LibraryFolderNames.h"

#include <memory>

#include "core/Database/Main/DB.h"
#include "platform/runtime/StringUtil.h"

bool CLibraryFolderNames::FolderNameExists(const std::string& title, long long parentID) {
    long long folderID = parentID;
    // A parent of 0 or below means the root folder; without a root, no title counts as taken.
    if (folderID <= 0) {
        std::unique_ptr<CDBItemFolder> root;
        if (!m_DB->GetRootFolder(root) || !root) return false;
        folderID = root->ID;
    }
    CDBItemFolderList folders;
    CDBItemFileList files;
    m_DB->GetFolderContents(folderID, folders, files);
    for (const auto& folder : folders)
        if (tsm::str::EqualsNoCase(folder->Title, title)) return true;
    return false;
}
