/*
 * Runs the two modal dialogs that act on one row of the media list, giving up when the row yields
 * no file or no database is available. The file list wrapper is built for the call and also serves
 * the properties dialog, whose presenter reports afterwards which views need renewing.
 */
#include "desktop/Library/FileCommands.h"

#include "core/Database/Main/DB.h"
#include "desktop/Library/FolderTreeItem.h"
#include "desktop/Library/MediaViewFileList.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/Properties/DlgFile.h"
#include "desktop/Properties/DlgGetFileInformation.h"

namespace tsm::properties {

bool OpenFileProperties(CTesmarinMediaView& view, int row, CTesmarinMediaTreeView* tree) {
    CMediaViewFileList list(&view);
    CDBItemFile* file = list.FileAt(row);
    if (!file || !CDB::GetDB(false)) return false;
    const CFolderTreeItem* selected = tree ? tree->GetSelectedFolderItem() : nullptr;
    CDlgFile dialog(file, list, &view, selected ? selected->ID() : 0);
    // Only the return value depends on IDOK; the refreshes below ask the presenter instead.
    const bool ok = dialog.DoModal() == CDlgFile::IDOK;
    // A "Save and Proceed" stores too, so Cancel may still have changed the library.
    if (dialog.Presenter().RepopulateList()) view.PopulateView(nullptr);
    if (tree && dialog.Presenter().RefreshFolderCounts()) tree->RefreshGeneratedFolderCounts();
    return ok;
}

void OpenFileInformation(CTesmarinMediaView& view, int row) {
    CMediaViewFileList list(&view);
    const CDBItemFile* file = list.FileAt(row);
    CDB* db = CDB::GetDB(false);
    if (!file || !db) return;
    CDlgGetFileInformation dialog(*db, *file, &view);
    dialog.DoModal();
}

}  // namespace tsm::properties
