#include "desktop/Library/FolderWalk.h"

#include "core/Library/Intake/ThreadAddFolder.h"
#include "core/Library/Intake/ThreadExternalPlaylist.h"
#include "core/Records/DBItemFolder.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/DesktopSide.h"
#include "desktop/Library/LibraryFolderCommands.h"

bool CFolderWalk::Start(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings,
                        const CLibraryThreads& threads) const {
    using tsm::desktop::kServerFlag;
    const bool update = kind == kUpdate || kind == kPlaylistUpdate;
    const bool playlist = kind == kPlaylist || kind == kPlaylistUpdate;
    // A disk walk hands every file to the file queue; a playlist's import links
    // the files it names itself and only queues them when there is a queue.
    if (!threads.files && !playlist) return false;
    int started = -1;
    if (playlist) {
        auto* import =
            new CThreadExternalPlaylist(paths, folderID, kServerFlag, threads.files, threads.folders, threads.criteria,
                                        threads.watcher, update, settings, folder.ExtraData);
        started = import->Start();
        if (started != 0) delete import;
    } else {
        const bool countOnly = kind == kCount;
        // The counting walk only stores its total: it needs no other thread.
        auto* thread =
            new CThreadAddFolder(paths, extensions, folderID, kServerFlag, countOnly, threads.files,
                                 countOnly ? nullptr : threads.folders, countOnly ? nullptr : threads.criteria,
                                 countOnly ? nullptr : threads.watcher, update, settings, folder.ProcessSubfolders);
        started = thread->Start();
        if (started != 0) delete thread;  // it deletes itself only once it has run
    }
    if (started != 0)
        DESKTOP_LOG(SEVERE, "FolderWalk", "CFolderWalk::Start", "Could not start the walk of folder %lld", folderID);
    return started == 0;
}
