/*
 * Runs the welcome dialog and turns its answers into actions in a fixed order: the options first,
 * then the server, then one watched disk folder per chosen entry. Run hands the same settings to
 * each AddFolder call, which asks ParentOf for the parent, stores the folder, shows it in the tree
 * and starts its scan. A skipped entry does not stop the ones after it.
 */
#include "desktop/MainFrame/FirstRun.h"

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Records/DBFuncsExtensions.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Library/LibraryFolderCommands.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/MainFrameCommands.h"
#include "desktop/Welcome/DlgWelcome.h"

namespace {}  // namespace

CFirstRun::CFirstRun(CMainFrame& frame, CMainFrameCommands& commands) : m_Frame(frame), m_Commands(commands) {}

void CFirstRun::Run() {
    m_Frame.ApplyDefaultFolderNames();
    CDlgWelcome dialog(&m_Frame);
    // Cancelling leaves just the default folder names applied; no folder is added and no server
    // started.
    if (dialog.DoModal() != CDlgWelcome::IDOK) return;

    CDBUpdateFolderSettings settings;
    if (CDBConfig* config = CDBConfig::GetDB(false, false)) config->GetUpdateFolderSettings(settings);
    // Both choices together give 0x4 | 0x40 = 0x44, so one options call covers both pages; with
    // neither, 0 skips the call.
    const unsigned mask =
        (dialog.ConfigureProcessing() ? kUpdateFoldersPage : 0) | (dialog.ConfigureAdvanced() ? kAdvancedPage : 0);
    if (mask != 0) {
        m_Commands.OnOptions(mask);
        // The folders are walked with what the user just chose.
        if (CDBConfig* config = CDBConfig::GetDB(false, false)) config->GetUpdateFolderSettings(settings);
    }
    if (dialog.StartServer()) m_Commands.OnStartServer();

    CDB* db = CDB::GetDB(false);
    if (!db) return;
    for (const CPredefinedFolders& entry : dialog.Entries()) AddFolder(*db, entry, settings);
    if (!dialog.Entries().empty() && m_Frame.TreeView()) m_Frame.TreeView()->OnRefreshView();
}

long long CFirstRun::ParentOf(CDB& db, long long kind) {
    // A zero subtype means the kind has no placeholder; a placeholder id of 0 or less also falls
    // through to the tree's selection.
    if (const int subtype = CWelcomeFolders::PlaceholderSubtype(kind)) {
        if (const long long placeholder = db.GetFolderIDBySubtype(subtype); placeholder > 0) return placeholder;
    }
    // A folder the user named, or a kind whose placeholder is gone: under the
    // folder the tree shows, else under the library's root.
    if (CTesmarinMediaTreeView* tree = m_Frame.TreeView())
        if (const CFolderTreeItem* current = tree->GetSelectedFolderItem(); current && current->ID() > 0)
            return current->ID();
    std::unique_ptr<CDBItemFolder> root;
    return db.GetRootFolder(root) && root ? root->ID : 0;
}

long long CFirstRun::AddFolder(CDB& db, const CPredefinedFolders& entry, const CDBUpdateFolderSettings& settings) {
    const std::string path = CDBFuncs::GetUNCPath(entry.path);
    if (path.empty()) return 0;
    CDBItemFolder folder;
    folder.Type = kDiskFolder;
    folder.Subtype = kWatchedDiskFolder;
    folder.Title = folder.SortTitle = CWelcomeFolders::Title(path);
    folder.Path = path;
    folder.FileExtensions = CDBFuncsExtensions::s_VideoExtensions + CDBFuncsExtensions::s_AudioExtensions +
                            CDBFuncsExtensions::s_ImageExtensions;
    folder.ParentID = ParentOf(db, entry.kind);
    const CLibraryThreads threads = m_Commands.LibraryThreads();
    const long long id = db.AddFolder(&folder, threads.files, threads.files == nullptr);
    if (id <= 0) return 0;
    // The scan below works on this record, so it needs the new id; the copy read back goes to the
    // tree.
    folder.ID = id;
    // The tree keeps a record of its own, read back as stored.
    std::unique_ptr<CDBItemFolder> stored;
    // Showing the folder is optional: if the tree, the parent's item or the stored record is
    // missing, the scan still starts and the id is still returned.
    if (CTesmarinMediaTreeView* tree = m_Frame.TreeView())
        if (CFolderTreeItem* parent = tree->FindItem(folder.ParentID);
            parent && db.GetItemFolder(id, stored, false, nullptr) && stored)
            tree->AddFolderItem(std::move(stored), parent, false);
    // As from Add > Disk Folder: a counting walk beside the first one gives the
    // progress its total.
    CLibraryFolderCommands commands(&m_Frame, threads);
    commands.SetCountFirstWalks(true);
    commands.StartFolderScan(folder, settings, false);
    return id;
}
