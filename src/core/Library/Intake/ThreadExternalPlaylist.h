#pragma once
// The import of one playlist file into its playlist folder, on a thread of its
// own that deletes itself when done. It links every listed media file to the
// folder in playlist order, adds listed files the library does not hold yet and,
// when it updates an existing folder, treats the files the playlist no longer
// lists as the folder's update settings say. While it runs it is in the file
// queue's list of playlist imports, through which the queue can stop it.
//
// Every listed path is checked before a file is added: no control characters, an
// absolute path, a regular file, an extension of the default video, audio or
// image lists and, with PlaylistEntriesConfined=1 in TesmarinMedia.conf, inside a
// disk folder of the library or the playlist's own folder tree.

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Library/Intake/DetachedThread.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Event.h"

class CDBCriteriaQueue;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadWatchMutex;

class CThreadExternalPlaylist : public CDetachedThread, public CPlaylistImportThread {
public:
    CThreadExternalPlaylist(const std::string& playlistPath, long long folderID, bool serverFlag,
                            CThreadProcessFiles* files, CThreadProcessFolders* folders, CDBCriteriaQueue* criteria,
                            CThreadWatchMutex* watcher, bool update, const CDBUpdateFolderSettings& settings,
                            int codePage);
    ~CThreadExternalPlaylist() override;

    // 0 when the import runs (the object is its own), -1 when it could not start.
    int Start() { return StartDetached(); }
    long long GetFolderID() const override { return m_FolderID; }
    void SetQuit() override;
    bool IsQuit();
    bool WaitDone(int timeoutMs) override { return m_Done.Wait(timeoutMs); }

    // The import's work on the calling thread (Run without the self-deletion); for tests.
    void Import();
    // Deletes value sub-folders of dynamic folders that hold neither files nor folders.
    static void RemoveEmptyValueFolders(bool serverFlag, CThreadProcessFolders* folders);
    // Whether a listed path may become a library file (see above); logs why not.
    bool IsAcceptableEntry(const std::string& path);

protected:
    void Run() override;

private:
    void ProcessPlaylist();

    const std::string m_PlaylistPath;
    const long long m_FolderID;
    const bool m_ServerFlag;
    CThreadProcessFiles* const m_FileQueue;
    CThreadProcessFolders* const m_FolderQueue;
    CDBCriteriaQueue* const m_CriteriaQueue;
    CThreadWatchMutex* const m_Watcher;
    const bool m_Update;
    bool m_Changed = false;
    const CDBUpdateFolderSettings m_Settings;
    int m_CodePage;
    int m_EntryCounter = 0;
    std::mutex m_QuitLock;
    bool m_Quit = false;
    tsm::Event m_Done{true, false};
    std::vector<std::string> m_ConfinedTo;  // real folders, each ending in "/"; empty: not confined
};
