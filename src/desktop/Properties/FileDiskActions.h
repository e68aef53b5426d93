#pragma once
// Moving, copying and renaming a library file on disk, for the list's commands and
// the file dialog's Actions menu alike. The library follows the disk as one step:
// a target path the library already lists for another file (one deleted outside
// the program, say) is refused before anything moves, and a disk move whose new
// path the library then refuses is moved back. Nothing at the target is ever
// replaced; a name that would leave the file's folder is refused. Every failure is
// logged and shown through `show` (the move error texts 643 with 642, or the
// library's refusal), and the library then keeps the old path.
#include <functional>

#include "desktop/Properties/FileDiskOps.h"
#include "desktop/Widgets/TaskDialogContent.h"

class CDB;

class CFileDiskActions : public IFileDiskOps {
public:
    static constexpr unsigned kBadName = 61801;
    static constexpr unsigned kListedAlready = 61860;
    static constexpr unsigned kMovedBack = 61861;
    static constexpr unsigned kLeftAtTarget = 61862;
    using Show = std::function<void(const TaskDialogContent&)>;

    // `selectedFolder`: the folder selected in the tree (0 for none), which a moved
    // file leaves. `db`: the calling thread's library connection.
    CFileDiskActions(CDB& db, long long selectedFolder, Show show);

    bool FileMove(CDBItemFile& file, const std::string& folder, bool onDisk) override;
    bool FileCopy(const CDBItemFile& file, const std::string& folder) override;
    // Renaming to the file's own name has nothing to do and succeeds.
    bool FileRename(CDBItemFile& file, const std::string& name) override;

    // The path a rename gives: the file's folder, the name, and the extension the
    // library stores (the path's own when it stores none).
    static std::string RenameTarget(const CDBItemFile& file, const std::string& name);

private:
    // Moves (on disk when asked) and stores the target; false with the failure shown.
    bool Relocate(CDBItemFile& file, const std::string& target, bool onDisk, const char* operation);
    void Failed(const char* operation, int code);
    void Refused(unsigned content, const std::string& path);

    CDB& m_DB;
    long long m_SelectedFolder;
    Show m_Show;
};
