#pragma once
// The file dialog's file operations: the disk steps of the list's own (nothing is
// ever replaced at the target, a move across file systems removes the source only
// once the copy is whole), on the dialog's connection, a failure shown through the
// dialog's own display with the move error texts (643 with 642); the library then
// keeps the old path.
#include <functional>

#include "desktop/Widgets/TaskDialogContent.h"
#include "desktop/Properties/FileDiskOps.h"

class CDB;

class CFileDiskActions : public IFileDiskOps {
public:
    static constexpr unsigned kBadName = 61801;
    using Show = std::function<void(const TaskDialogContent&)>;

    // `selectedFolder`: the folder selected in the tree (0 for none), which a moved
    // file leaves.
    CFileDiskActions(CDB& db, long long selectedFolder, Show show);

    bool FileMove(CDBItemFile& file, const std::string& folder, bool onDisk) override;
    bool FileCopy(const CDBItemFile& file, const std::string& folder) override;
    bool FileRename(CDBItemFile& file, const std::string& name) override;

private:
    void Failed(const char* operation, int code);

    CDB& m_DB;
    long long m_SelectedFolder;
    Show m_Show;
};
