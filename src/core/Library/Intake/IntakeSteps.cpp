/*
 * Holds the two interface functions that have a body of their own. The base class really does
 * import playlists, so even the object from None starts such a thread.
 */
#include "core/Library/Intake/IntakeSteps.h"

#include "core/Library/Intake/ThreadExternalPlaylist.h"

void CIntakeSteps::StartPlaylistImport(const std::string& path, long long folderID, bool serverFlag,
                                       CThreadProcessFiles* files, CThreadProcessFolders* folders,
                                       CDBCriteriaQueue* criteria, CThreadWatchMutex* watcher, bool maintenance,
                                       const CDBUpdateFolderSettings& settings, int codePage) {
    auto* import = new CThreadExternalPlaylist(path, folderID, serverFlag, files, folders, criteria, watcher,
                                               maintenance, settings, codePage);
    // Only a failed start leaves the import to be deleted here; after a successful one it must not
    // be touched.
    if (import->Start() != 0) delete import;
}

CIntakeSteps* CIntakeSteps::None() {
    // One shared object for the whole process; callers must not delete it.
    static CIntakeSteps none;
    return &none;
}
