/*
 * Builds the delete questions of the tree and the list, and carries out the answer. The button ids
 * are the Answer values that the constructor takes, and Run turns the answer into two flags:
 * folder rows go, file rows go. Folders are handled before files, in one transaction, and the
 * watch thread is woken last.
 */
#include "desktop/Library/LibraryDelete.h"

#include "core/Database/Main/DB.h"
#include "core/Library/Intake/ThreadWatchFolders.h"
#include "core/Records/DBFuncsFormat.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Library/TesmarinMediaTreeView.h"

namespace {
std::string Count(size_t count) { return CDBFuncsFormat::FormatInt64(static_cast<long long>(count)); }

void AskAboutFolders(TaskDialogContent& spec) {
    spec.buttons = {{CLibraryDelete::kFolders, CMsg(558)},
                    {CLibraryDelete::kFoldersAndFiles, CMsg(559)},
                    {CLibraryDelete::kFiles, CMsg(586)}};
    spec.content = CMsg(727);
}
}  // namespace

TaskDialogContent CLibraryDelete::TreeQuestion() {
    TaskDialogContent spec;
    AskAboutFolders(spec);
    spec.mainInstruction = CMsg(61711);
    return spec;
}

// The buttons follow the selection: 2 folders and 5 files offer kFolders, kFoldersAndFiles and
// kFiles with their counts, folders alone offer the tree's three buttons, and files alone offer a
// delete or a removal from the folder.
TaskDialogContent CLibraryDelete::ListQuestion(size_t folders, size_t files) {
    TaskDialogContent spec;
    if (folders > 0 && files > 0) {
        spec.buttons = {{kFolders, CMsg::Format(580, {Count(folders)})},
                        {kFoldersAndFiles, CMsg::Format(581, {Count(folders), Count(files)})},
                        {kFiles, CMsg::Format(582, {Count(files)})}};
        spec.mainInstruction = CMsg(583);
        spec.defaultId = kFolders;
    } else if (folders > 0) {
        AskAboutFolders(spec);
        spec.mainInstruction = CMsg(587);
        spec.defaultId = kFolders;
    } else {
        spec.buttons = {{kFiles, CMsg::Format(588, {Count(files)})},
                        {kTakeFilesFromFolder, CMsg::Format(589, {Count(files)})}};
        spec.mainInstruction = CMsg(590);
        spec.defaultId = kTakeFilesFromFolder;
    }
    spec.content = CMsg(727);
    return spec;
}

void CLibraryDelete::Run(CDB& db, CTesmarinMediaTreeView* tree, const std::vector<long long>& folders,
                         const std::vector<long long>& files, long long shownFolder, CThreadWatchFolders* watch) const {
    if (!Chosen()) return;
    // Answer 101 sets folderRows only, 103 deleteFiles only, 102 both and 104 neither.
    const bool folderRows = m_Answer == kFolders || m_Answer == kFoldersAndFiles;
    const bool deleteFiles = m_Answer == kFoldersAndFiles || m_Answer == kFiles;
    CWaitCursor wait;
    const bool began = db.BeginTransaction();
    if (tree)
        for (long long id : folders) tree->DeleteFolderItem(tree->FindItem(id), folderRows, deleteFiles, deleteFiles);
    for (long long id : files) {
        // Under kFolders neither branch applies, so the selected file rows stay.
        if (deleteFiles)
            db.DeleteFileFromDB(id);
        else if (m_Answer == kTakeFilesFromFolder && shownFolder > 0)
            db.RemoveFileFromFolder(id, shownFolder);
    }
    if (tree) tree->RefreshGeneratedFolderCounts();
    // Ends only the transaction that this call began.
    if (began) db.EndTransaction();
    // Comes after the transaction has ended, so the woken thread does not start on a half-finished
    // delete.
    if (!folders.empty() && watch) watch->UpdateNow();
}
