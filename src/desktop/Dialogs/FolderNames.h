#pragma once
// What the folder dialogs ask of the library tree about a new folder's siblings:
// whether one bears a title (ignoring case) and the first free "%s (%d)" form.
#include <string>

class IFolderNames {
public:
    virtual ~IFolderNames() = default;
    // parentID 0 means the root.
    virtual bool FolderNameExists(const std::string& title, long long parentID) = 0;
    // The first of "%s (%d)" with 2, 3, ... that no child of the parent bears.
    virtual std::string MakeUniqueFolderName(const std::string& title, long long parentID);
};
