#pragma once
// The file operations on the file system: a move is a rename, or across file
// systems a copy whose source goes only once the copy is complete; nothing is ever
// replaced at the target; no shell. A failure is logged and shown with the move
// error texts (643 with 642), and the library keeps the old path.
#include <functional>

#include "desktop/App/TaskDialogSpec.h"
#include "desktop/properties/FileDiskOps.h"

class CDB;

class CFileDiskActions : public IFileDiskOps {
public:
    static constexpr unsigned kBadName = 61801;
    using Show = std::function<void(const TaskDialogSpec&)>;

    // `selectedFolder`: the folder selected in the tree (0 for none), which a moved
    // file leaves.
    CFileDiskActions(CDB& db, long long selectedFolder, Show show);

    bool FileMove(CDBItemFile& file, const std::string& folder, bool onDisk) override;
    bool FileCopy(const CDBItemFile& file, const std::string& folder) override;
    bool FileRename(CDBItemFile& file, const std::string& name) override;

    // A new name is one name in the file's folder: not empty, ".", "..", nor with "/" or NUL.
    static bool IsPlainName(const std::string& name);

private:
    void Failed(const char* operation, int code);

    CDB& m_DB;
    long long m_SelectedFolder;
    Show m_Show;
};
