#pragma once
// The sibling titles as the library stores them: the child folders of the parent
// row, read on the calling thread's connection.
// The tree answers from its own items once it lists them.
#include "desktop/Dialogs/FolderNames.h"

class CDB;

class CLibraryFolderNames : public IFolderNames {
public:
    explicit CLibraryFolderNames(CDB* db) : m_DB(db) {}
    bool FolderNameExists(const std::string& title, long long parentID) override;

private:
    CDB* m_DB;
};
