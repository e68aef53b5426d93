/*
 * Brings one playlist's entries into its folder in the library database. Run calls Import, which
 * hands the parsing, linking, adding and dropping of files to ProcessPlaylist, then clears emptied
 * value folders after an update and takes the progress row away. Entries already known by path are
 * linked in batched transactions, while new ones must pass IsAcceptableEntry and are added outside
 * the open batch. In an update, the links the folder had at the start are ticked off entry by
 * entry, and what remains may be removed. A quit flag under its own lock lets the file queue end
 * the work between entries.
 */
#include "core/Library/Intake/ThreadExternalPlaylist.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <ctime>
#include <memory>
#include <unordered_set>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/LibrarySettings.h"
#include "core/Library/Intake/PlaylistParser.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadProcessFolders.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "platform/runtime/OleDateTime.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"
#include "platform/runtime/Tick.h"

namespace {

constexpr int kProgressAction = 3;
constexpr int kTreeReread = 2;
constexpr int kBatch = 500;
constexpr long long kProgressEveryMs = 250;

// Resolves links and dot segments to one spelling that ends in a slash, or gives "" when the path
// cannot be resolved. It also serves for file paths, where the caller takes the slash off again.
std::string RealFolder(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return "";
    std::string folder(real);
    ::free(real);
    tsm::path::AddTrailingSlash(folder);
    return folder;
}

}  // namespace

CThreadExternalPlaylist::CThreadExternalPlaylist(const std::string& playlistPath, long long folderID, bool serverFlag,
                                                 CThreadProcessFiles* files, CThreadProcessFolders* folders,
                                                 CDBCriteriaQueue* criteria, CThreadWatchMutex* watcher, bool update,
                                                 const CDBUpdateFolderSettings& settings, int codePage)
    : m_PlaylistPath(CDBFuncs::GetUNCPath(playlistPath)),
      m_FolderID(folderID),
      m_ServerFlag(serverFlag),
      m_FileQueue(files),
      m_FolderQueue(folders),
      m_CriteriaQueue(criteria),
      m_Watcher(watcher),
      m_Update(update),
      m_Settings(settings),
      m_CodePage(codePage) {
    // Registration comes before Start, so a stop request can reach an import that has not begun;
    // ProcessPlaylist then returns at its first test. The queue must outlive this object, since
    // the destructor calls it again.
    if (m_FileQueue) m_FileQueue->AddPlaylistThread(this);
}

CThreadExternalPlaylist::~CThreadExternalPlaylist() {
    // Database connections are released only if the thread ran. After a direct call of Import they
    // belong to the calling thread, which may still be using them.
    if (WasStarted()) {
        CDB::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
    }
    m_Done.Set();
    if (m_FileQueue) m_FileQueue->RemovePlaylistThread(this);
}

void CThreadExternalPlaylist::SetQuit() {
    std::lock_guard<std::mutex> guard(m_QuitLock);
    m_Quit = true;
}

bool CThreadExternalPlaylist::IsQuit() {
    std::lock_guard<std::mutex> guard(m_QuitLock);
    return m_Quit;
}

void CThreadExternalPlaylist::Run() { Import(); }

void CThreadExternalPlaylist::Import() {
    if (m_Update && m_FileQueue) m_FileQueue->AddFolder(m_FolderID, m_PlaylistPath, 0, 0, kProgressAction);
    ProcessPlaylist();
    // Has to stand before the SetQuit below, because IsQuit would be true from then on and the
    // clean-up would never run.
    if (m_Update && m_Changed && !IsQuit()) RemoveEmptyValueFolders(m_ServerFlag, m_FolderQueue);
    CDB::GetDB(m_ServerFlag)->SetFolderUpdateLast(m_FolderID, tsm::OleDateTime::GetCurrentTime().Value());
    SetQuit();
    if (m_FileQueue) m_FileQueue->FlushPending();
    CDBHelper::GetDB(m_ServerFlag)->DeleteProcessedFolder(m_FolderID);
}

bool CThreadExternalPlaylist::IsAcceptableEntry(const std::string& path) {
    const char* why = nullptr;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) why = "control character";
    if (!why && (path.empty() || path[0] != '/')) why = "not an absolute path";
    const std::string extension = tsm::path::Extension(path);
    // The first reason found stays, and each later check is skipped once there is one, so the disk
    // is asked only about absolute paths with a media extension.
    if (!why && (extension.size() < 2 || (!CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_VideoExtensions) &&
                                          !CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_AudioExtensions) &&
                                          !CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_ImageExtensions))))
        why = "not a media extension";
    if (!why && !tsm::path::IsRegularFile(path)) why = "not a regular file";
    // Both sides are resolved paths, so a link inside a library folder that points elsewhere is
    // refused. The folder's closing slash keeps neighbours apart: "/media/films2/a.mkv" does not
    // start with "/media/films/". A path that cannot be resolved is "" and matches no folder.
    if (!why && !m_ConfinedTo.empty()) {
        std::string real = RealFolder(path);
        if (!real.empty()) real.pop_back();
        bool inside = false;
        for (const std::string& folder : m_ConfinedTo) inside = inside || tsm::str::StartsWith(real, folder);
        if (!inside) why = "outside the library's folders";
    }
    if (!why) return true;
    // The path comes from the playlist: it is logged as an argument, never as the format.
    std::string shown = path;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    LIB_LOG(WARNING, "CThreadExternalPlaylist::ProcessPlaylist", "Entry refused (%s): %s", why, shown.c_str());
    return false;
}

void CThreadExternalPlaylist::ProcessPlaylist() {
    if (IsQuit()) return;
    CDB* db = CDB::GetDB(m_ServerFlag);
    CDBHelper* helper = CDBHelper::GetDB(m_ServerFlag);

    // Collects the playlist's own folder and each "|"-separated path of the Type 32 folders.
    // Folders that do not resolve drop out; since an empty list means "not confined", a list left
    // empty gets a placeholder entry.
    if (CLibrarySettings::Load().PlaylistEntriesConfined) {
        std::string folder = m_PlaylistPath;
        tsm::path::RemoveFileSpec(folder);
        m_ConfinedTo.push_back(RealFolder(folder));
        tsm::db::Statement read(db->GetConnection(), "SELECT Path FROM Folders WHERE Type=32");
        while (read.StepRow())
            for (const std::string& path : tsm::str::Split(read.Text(0), '|'))
                if (std::string real = RealFolder(path); !real.empty()) m_ConfinedTo.push_back(real);
        std::erase(m_ConfinedTo, std::string());
        if (m_ConfinedTo.empty()) m_ConfinedTo.push_back("/nonexistent/");  // confined, and nothing is inside
    }

    // The folder's files not yet seen in the playlist, by path.
    std::unordered_map<std::string, long long> unconfirmed;
    if (m_Update) {
        tsm::db::Statement read(db->GetConnection(),
                                "SELECT Files.Path, Files.ID FROM FilesToFolders JOIN Files ON Files.ID=FileID WHERE "
                                "FolderID=?1");
        read.BindInt64(1, m_FolderID);
        while (read.StepRow()) unconfirmed.emplace(read.Text(0), read.Int64(1));
    }

    std::vector<std::string> entries = CPlaylistParser::Parse(m_PlaylistPath, m_CodePage);
    const bool readable = !entries.empty();
    if (entries.empty()) {
        // An empty result may only mean the wrong encoding, so the playlist is parsed once more:
        // UTF-8 is followed by code page 0, any other code page by UTF-8. A code page that yields
        // entries is stored with the folder. If neither does, the loop below has nothing to do and
        // no link is removed.
        const int other = m_CodePage == CPlaylistParser::kUtf8CodePage ? 0 : CPlaylistParser::kUtf8CodePage;
        entries = CPlaylistParser::Parse(m_PlaylistPath, other);
        if (!entries.empty()) {
            m_CodePage = other;
            db->SetFolderExtraData(m_FolderID, other);
        }
    }
    if (m_FileQueue) m_FileQueue->SetFolderFileCount(m_FolderID, static_cast<int>(entries.size()));

    bool eventFlag = false, stopped = false;
    long long lastProgress = 0;
    int type = 0, subtype = 0;
    long long duration = 0;
    bool open = false;
    for (const std::string& entry : entries) {
        ++m_EntryCounter;
        if (IsQuit()) {
            // The loop goes on counting without touching the database, and the batch still open is
            // committed after it. Entries passed over here stay in unconfirmed, which is why the
            // removal below also asks for stopped to be false.
            stopped = true;
            continue;
        }
        // Links are committed in batches; a kill loses at most a batch of links,
        // which the next update makes again.
        if (!open) open = db->BeginTransaction();
        const std::string path = CDBFuncs::GetUNCPath(entry);
        const long long known = db->GetFileID(path);
        if (known > 0) {
            db->AddFileToFolder(known, m_FolderID);
            // sqlite3_changes reports on the latest INSERT, UPDATE or DELETE of this connection,
            // so it must be read before anything else writes. Zero means that the link changed
            // nothing and calls for no notification.
            if (m_Update && sqlite3_changes(db->GetConnection()) > 0) eventFlag = true;
            if (m_Update && m_Settings.Setting3) {
                db->GetFileTypeAndDuration(known, type, subtype, duration);
                if (m_FileQueue) m_FileQueue->AddItem(known, entry, type, subtype, duration, true, m_Settings);
                if (m_CriteriaQueue) m_CriteriaQueue->AddItem(known, 0);
            }
        } else if ((!m_Update || m_Settings.Setting1) && IsAcceptableEntry(path)) {
            // A new file is inserted in a transaction of its own.
            if (open) db->EndTransaction();
            open = false;
            const long long id =
                db->AddFile(path, m_FolderID, m_FileQueue, m_CriteriaQueue, type, duration, m_Settings);
            LIB_LOG(INFO, "CThreadExternalPlaylist::ProcessPlaylist", id > 0 ? "File added: %s" : "File not added: %s",
                    entry.c_str());
            eventFlag = true;
            if (m_Update) m_Changed = true;
        }
        // Entries are counted here, not links. With a new file at entry 200, the batch closes
        // before that file, a new one opens at 201 and is committed at 500.
        if (m_EntryCounter % kBatch == 0 && open) {
            db->EndTransaction();
            open = false;
        }
        // Limits progress writes to one per 250 ms, apart from the last entry, which is written at
        // once.
        if (tsm::GetTickCount64() - lastProgress >= kProgressEveryMs ||
            m_EntryCounter == static_cast<int>(entries.size())) {
            helper->SetFolderCurrentCount(m_FolderID, m_EntryCounter);
            lastProgress = tsm::GetTickCount64();
        }
        if (m_Update) unconfirmed.erase(path);
    }
    if (open) db->EndTransaction();
    helper->SetFolderCurrentCount(m_FolderID, m_EntryCounter);

    if (!m_Update) return;
    // An unreadable playlist or a stopped import says nothing about the files it did not list.
    if (readable || !entries.empty()) {
        if (!stopped && m_Settings.Setting2) {
            for (const auto& [path, fileID] : unconfirmed) {
                // The link goes first, so that the count below sees only the folders that still
                // hold the file. Links from Type 31 folders do not count as holders: a file found
                // only there is deleted from the library.
                db->RemoveFileFromFolder(fileID, m_FolderID);
                // Ratings and play counts stay while another folder of the library still holds the file.
                tsm::db::Statement holders(db->GetConnection(),
                                           "SELECT COUNT(*) FROM FilesToFolders JOIN Folders ON Folders.ID=FolderID "
                                           "WHERE FileID=?1 AND Folders.Type<>31");
                if (holders.BindInt64(1, fileID).StepRow() && holders.Int64(0) == 0) db->DeleteFileFromDB(fileID);
                m_Changed = true;
                eventFlag = true;
            }
        }
    }
    if (eventFlag && m_Watcher) {
        helper->AddUpdateID(m_FolderID);
        CThreadWatchMutex::TriggerMutex(m_ServerFlag ? 8 : 7);
    }
}

void CThreadExternalPlaylist::RemoveEmptyValueFolders(bool serverFlag, CThreadProcessFolders* folders) {
    CDB* db = CDB::GetDB(serverFlag);
    // Each round removes the empty leaves; their parents may be empty leaves of the next.
    for (int round = 0; round < 64; ++round) {
        struct Empty {
            long long id;
            std::string title;
            long long parent;
        };
        // Rows are gathered first and the statement is closed at the end of the inner block, so no
        // read of Folders is open while its rows are deleted.
        std::vector<Empty> empty;
        {
            tsm::db::Statement read(db->GetConnection(),
                                    "SELECT ID, Title, ParentID FROM Folders F WHERE Type=31 AND Subtype=8 AND NOT "
                                    "EXISTS (SELECT 1 FROM Folders C WHERE C.ParentID=F.ID) AND NOT EXISTS (SELECT 1 "
                                    "FROM FilesToFolders WHERE FolderID=F.ID)");
            while (read.StepRow()) empty.push_back({read.Int64(0), read.Text(1), read.Int64(2)});
        }
        if (empty.empty()) return;
        for (const Empty& folder : empty) {
            db->DeleteFolder(folder.id, true, false, false);
            if (folders) folders->AddFolder(folder.id, folder.title, folder.parent, kTreeReread);
        }
    }
}
