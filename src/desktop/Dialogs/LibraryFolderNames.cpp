/*
 * Looks for a title among a parent's child folders by loading the parent's contents; the files
 * come along but are not compared, so a file's title is no collision.
 */
#include "desktop/Dialogs/LibraryFolderNames.h"

#include "core/Database/Main/DB.h"
#include "platform/runtime/StringUtil.h"

bool CLibraryFolderNames::FolderNameExists(const std::string& title, long long parentID) {
    CDBItemFolderList folders;
    CDBItemFileList files;
    m_DB->GetFolderContents(parentID, folders, files);
    for (const auto& folder : folders)
        if (tsm::str::EqualsNoCase(folder->Title, title)) return true;
    return false;
}
