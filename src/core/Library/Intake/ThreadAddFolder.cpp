/*
 * Walks a set of directories on its own thread and brings the database in line with the disk; with
 * the count flag the walk only counts files. Run makes passes until the file queue accepts the
 * end. In maintenance, LoadKnownItems first fills two maps with the folders and files the database
 * expects, AddFolder takes what it meets off them and adds what is new, and Finish deletes what is
 * left if the settings allow it. Paths that cannot be read go on a list that shields the rows
 * beneath them from that deletion. File rows are written in short transactions, and their queue
 * calls are held back until the commit.
 */
#include "core/Library/Intake/ThreadAddFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/PlaylistParser.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadProcessFolders.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Records/DBItemTypeCodes.h"
#include "platform/runtime/OleDateTime.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

namespace {

constexpr int kSubfolderSubtype = 5;
// A bit of Setting9, not a whole value: test it with "&".
constexpr int kLeaveOutCovers = 0x4;
constexpr int kWalkInProgress = 3;
constexpr int kPlaylistSortAttribute = 200;
// A batch ends at this many files or after kBatchTime, whichever comes first. Both are checked
// after a file is handled, so a slow file can overrun the time.
constexpr int kBatchFiles = 500;
constexpr auto kBatchTime = std::chrono::milliseconds(250);

// The device each walked root was on when a walk last found something in it: a
// root that is empty now and on another device is a mount point whose disk is gone.
std::mutex s_RootDevicesLock;
// Shared by all walks in the process and guarded by s_RootDevicesLock. It lives in memory only, so
// after a restart a root is unknown until a walk finds something in it.
std::map<std::string, dev_t> s_RootDevices;

// True when /etc/fstab names the directory as a mount point.
bool IsListedMountPoint(const std::string& directory) {
    std::ifstream fstab("/etc/fstab");
    std::string line;
    // The comparison is textual, so trailing slashes go first: "/mnt/disk/" has to match
    // "/mnt/disk". A lone "/" is kept.
    std::string target = directory;
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    // When fstab cannot be opened the first read fails, the loop never runs and the answer is
    // false.
    while (std::getline(fstab, line)) {
        std::istringstream fields(line);
        std::string source, mountPoint;
        if (!(fields >> source >> mountPoint) || source.empty() || source[0] == '#') continue;
        if (mountPoint == target) return true;
    }
    return false;
}

// A mounted directory is on another device than its parent: "/mnt/disk" is compared with "/mnt".
// False also when either of them cannot be examined.
bool IsMountPoint(const std::string& directory) {
    struct stat self, parent;
    std::string up = directory;
    while (up.size() > 1 && up.back() == '/') up.pop_back();
    tsm::path::RemoveFileSpec(up);
    if (up.empty()) up = "/";
    return ::stat(directory.c_str(), &self) == 0 && ::stat(up.c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
}

}  // namespace

// The file queue is used here and in the destructor without a null check, so it must exist and
// outlive this object. The folder queue, the criteria queue and the watcher may be null; their
// uses here are guarded. Extensions are lowered once for the whole walk.
CThreadAddFolder::CThreadAddFolder(const std::string& paths, const std::string& extensions, long long folderID,
                                   bool serverFlag, bool countFlag, CThreadProcessFiles* files,
                                   CThreadProcessFolders* folders, CDBCriteriaQueue* criteria,
                                   CThreadWatchMutex* watcher, bool maintenance,
                                   const CDBUpdateFolderSettings& settings, bool processSubfolders)
    : m_Extensions(tsm::str::ToLowerAscii(extensions)),
      m_ServerFlag(serverFlag),
      m_FolderID(folderID),
      m_CountFlag(countFlag),
      m_FileQueue(files),
      m_CriteriaQueue(criteria),
      m_FolderQueue(folders),
      m_Maintenance(maintenance),
      m_Settings(settings),
      m_Watcher(watcher),
      m_ProcessSubfolders(processSubfolders) {
    for (const std::string& path : SplitFolderPaths(paths)) m_Paths.push_back(CDBFuncs::GetUNCPath(path));
    m_FileQueue->AddFolderThread(this);
}

CThreadAddFolder::~CThreadAddFolder() {
    // Run takes the database handles, so there is nothing to give back when the thread was never
    // started.
    if (WasStarted()) {
        CDB::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
    }
    m_Done.Set();
    m_FileQueue->RemoveFolderThread(this);
}

int CThreadAddFolder::Start() { return StartDetached(); }

void CThreadAddFolder::SetQuit() { m_Quit.store(true); }

// Asks for one more pass. False means EndPasses has already accepted the end and the request was
// not taken. The two must not overlap: if EndPasses had read m_RunAgain but not yet set
// m_LastPassDone, a request made in between would be answered true and then lost.
bool CThreadAddFolder::SetRunAgain() {
    if (m_LastPassDone) return false;
    m_RunAgain.store(true);
    return true;
}

bool CThreadAddFolder::EndPasses() {
    // Quitting wins over a pending request; otherwise a stopped walk would start over.
    if (m_RunAgain.load() && !IsQuitting()) return false;
    m_LastPassDone = true;
    return true;
}

bool CThreadAddFolder::IsMediaFile(const std::string& name) const {
    const std::string extension = tsm::path::Extension(name);
    // Whole extensions only: ".mp" must not pass because the list holds ".mp4;".
    return !extension.empty() && CDBFuncs::IsExtensionInList(extension, m_Extensions);
}

// The names are those of the picture's directory in lower case. AddFolder fills them only when the
// kLeaveOutCovers bit is set, the same bit that lets this test run at all.
bool CThreadAddFolder::IsCoverImage(const std::string& name, const std::unordered_set<std::string>& names) const {
    if ((m_Settings.Setting9 & kLeaveOutCovers) == 0) return false;
    const std::string lower = tsm::str::ToLowerAscii(name);
    const std::string extension = tsm::path::Extension(lower);
    if (extension != ".jpg" && extension != ".png") return false;
    if (lower.compare(0, 8, "albumart") == 0) return true;
    for (const char* cover : {"folder.jpg", "folder.png", "front.jpg", "cover.jpg", "cover.png"})
        if (lower == cover) return true;
    // A picture named as a video beside it is that video's cover.
    const std::string base = lower.substr(0, lower.size() - extension.size());
    // Each extension must end in ";": a last one without it is not tried. For "Movie.JPG" the base
    // is "movie", so a list of ".mp4;.mkv;" looks for "movie.mp4" and then "movie.mkv" among the
    // names.
    const std::string& videos = CDBFuncs::s_VideoExtensions;
    for (size_t start = 0, end; start < videos.size(); start = end + 1) {
        end = videos.find(';', start);
        if (end == std::string::npos) break;
        if (names.count(base + videos.substr(start, end - start))) return true;
    }
    return false;
}

void CThreadAddFolder::Run() {
    m_DB = CDB::GetDB(m_ServerFlag);
    m_Helper = CDBHelper::GetDB(m_ServerFlag);
    if (m_Maintenance)
        for (const std::string& path : m_Paths) m_FileQueue->AddFolder(m_FolderID, path, 0, 0, kWalkInProgress);
    do {
        // Cleared before anything is read, so a request that arrives during this pass is kept and
        // leads to another one.
        m_RunAgain.store(false);
        m_KnownFolders.clear();
        m_KnownFiles.clear();
        m_Unavailable.clear();
        if (m_Maintenance) {
            // Loading and walking each need their own set of visited directories. With a shared
            // one the walk would find its directories already entered and skip them.
            CVisitedDirectories visited;
            for (const std::string& path : m_Paths)
                if (visited.Enter(path)) LoadKnownItems(path, m_FolderID, visited);
        }
        CVisitedDirectories visited;
        for (const std::string& path : m_Paths) {
            LIB_LOG(INFO, "CThreadAddFolder::Run", "Before add (m: %d, c: %d): %s", m_Maintenance, m_CountFlag,
                    path.c_str());
            // Only maintenance removes rows, so only maintenance has to tell an emptied folder
            // from a missing disk. A root taken for unmounted is not walked, and its rows survive
            // Finish.
            if (m_Maintenance && RootLooksUnmounted(path)) {
                MarkUnavailable(path);
            } else if (visited.Enter(path)) {
                AddFolder(path, m_FolderID, visited);
            }
            LIB_LOG(INFO, "CThreadAddFolder::Run", "After add (m: %d, c: %d): %s", m_Maintenance, m_CountFlag,
                    path.c_str());
            if (m_CountFlag) {
                LIB_LOG(INFO, "CThreadAddFolder::Run", "Counted %d items (m: %d, c: %d): %s", m_ItemCount,
                        m_Maintenance, m_CountFlag, path.c_str());
                // The count runs on over the paths, so after the last path it is the total for the
                // folder.
                m_FileQueue->SetFolderFileCount(m_FolderID, m_ItemCount);
            }
        }
        if (m_Maintenance && m_FilesTouched && !IsQuitting()) RemoveEmptyValueFolders();
        if (!m_CountFlag) m_DB->SetFolderUpdateLast(m_FolderID, tsm::OleDateTime::GetCurrentTime().Value());
    } while (!m_FileQueue->EndFolderPasses(this));
    Finish();
}

// Collects what the database expects below one folder. A path that turns up twice keeps its first
// row, since emplace does not overwrite.
void CThreadAddFolder::LoadKnownItems(const std::string& path, long long folderID, CVisitedDirectories& visited) {
    if (IsQuitting()) return;
    {
        // The inner block closes both statements before the recursion, so no open cursors pile up
        // with the depth of the tree.
        tsm::db::Statement folders(m_DB->GetConnection(),
                                   "SELECT ID, Path, Title, ParentID FROM Folders WHERE ParentID=?1");
        folders.BindInt64(1, folderID);
        while (folders.StepRow())
            m_KnownFolders.emplace(folders.Text(1), KnownFolder{folders.Int64(0), folders.Int64(3), folders.Text(2)});
        tsm::db::Statement files(m_DB->GetConnection(),
                                 "SELECT Files.ID, Files.Path FROM Files JOIN FilesToFolders ON "
                                 "FilesToFolders.FileID=Files.ID WHERE FilesToFolders.FolderID=?1");
        files.BindInt64(1, folderID);
        while (files.StepRow()) m_KnownFiles.emplace(files.Text(1), files.Int64(0));
    }
    if (!m_ProcessSubfolders) return;
    std::vector<CDirectoryEntry> entries;
    ListDirectory(path, entries);
    for (const CDirectoryEntry& entry : entries) {
        if (!entry.isDirectory) continue;
        std::string subdirectory = path;
        tsm::path::Append(subdirectory, entry.name);
        // Goes down only where the disk and the database agree. A new directory has no rows to
        // load, and a folder whose directory vanished is not entered: its subfolders are left to
        // RemoveDescendants.
        auto known = m_KnownFolders.find(subdirectory);
        if (known != m_KnownFolders.end() && visited.Enter(subdirectory))
            LoadKnownItems(subdirectory, known->second.id, visited);
    }
}

void CThreadAddFolder::AddFolder(const std::string& path, long long folderID, CVisitedDirectories& visited) {
    if (IsQuitting()) return;
    std::vector<CDirectoryEntry> entries;
    // A failed listing may still have yielded some entries. Those are handled as usual, while the
    // mark keeps the rows of the unread ones from being deleted as missing.
    if (!ListDirectory(path, entries)) {
        MarkUnavailable(path);
        if (entries.empty()) return;
    }
    std::unordered_set<std::string> names;
    if (m_Settings.Setting9 & kLeaveOutCovers)
        for (const CDirectoryEntry& entry : entries) names.insert(tsm::str::ToLowerAscii(entry.name));

    for (const CDirectoryEntry& entry : entries) {
        if (IsQuitting()) break;
        std::string full = path;
        tsm::path::Append(full, entry.name);
        if (entry.isDirectory) {
            if (!m_ProcessSubfolders) continue;
            // Ends the file batch first, so the folder row is written outside it and the held
            // queue calls of earlier files go out before those of the subfolder.
            CommitBatch();
            // Links can lead back to a directory above or to one already walked; without this
            // check the recursion might not end.
            if (!visited.Enter(full)) {
                LIB_LOG(INFO, "CThreadAddFolder::AddFolder", "Folder already walked through a link: %s", full.c_str());
                continue;
            }
            // Counting makes no folder rows, so the subfolder's files are counted under the same
            // folder.
            if (m_CountFlag) {
                AddFolder(full, folderID, visited);
                continue;
            }
            if (m_Maintenance) {
                auto known = m_KnownFolders.find(full);
                if (known != m_KnownFolders.end()) {
                    // The id is copied out before the erase destroys the entry. Taking the folder
                    // off the map is what tells Finish that it still exists.
                    const long long id = known->second.id;
                    m_KnownFolders.erase(known);
                    AddFolder(full, id, visited);
                    continue;
                }
                // In maintenance, new folders are added only with Setting1; without it the whole
                // subtree is passed over.
                if (!m_Settings.Setting1) continue;
            }
            CDBItemFolder folder;
            folder.Type = kDiskFolder;
            folder.Subtype = kSubfolderSubtype;
            folder.Title = entry.name;
            folder.SortTitle = entry.name;
            folder.ParentID = folderID;
            folder.Path = full;
            folder.FileExtensions = m_Extensions;
            const long long id = m_DB->AddFolder(&folder, m_FileQueue, true);
            if (id <= 0) {
                // Its files would land under no folder at all.
                LIB_LOG(SEVERE, "CThreadAddFolder::AddFolder", "Folder not added, its contents left out: %s",
                        full.c_str());
                continue;
            }
            m_Changed = true;
            if (m_FolderQueue) m_FolderQueue->AddFolder(id, entry.name, folderID, CThreadProcessFolders::kInserted);
            if (!IsQuitting()) AddFolder(full, id, visited);
            continue;
        }

        // The kinds are tried in order: media, special, playlist. A name that fits several counts
        // as the first.
        const bool media = IsMediaFile(entry.name);
        // Skipped before it can be marked as seen. In maintenance, a cover that already has a row
        // therefore stays in m_KnownFiles, and Finish deletes the row when Setting2 is on.
        if (IsCoverImage(entry.name, names)) continue;
        const bool special = !media && CDBFuncs::GetSpecialFileType(entry.name) != 0;
        const int playlist = media || special ? 0 : CDBFuncs::GetPlaylistType(entry.name);
        bool seen = false;
        if (media || special) {
            seen = true;
            ++m_ItemCount;
            if (!m_CountFlag) AddMediaFile(full, folderID);
        } else if (playlist > 0) {
            // Playlists are marked as seen but do not add to m_ItemCount.
            seen = true;
            if (!m_CountFlag) {
                CommitBatch();
                AddPlaylistFile(full, entry.name, folderID);
            }
        }
        if (seen && m_Maintenance) m_KnownFiles.erase(full);
    }
    // Comes before the quit check on purpose: a walk that is stopped in mid-folder must still
    // close its transaction and forward the held calls.
    CommitBatch();
    if (IsQuitting()) return;
    if (m_Maintenance && m_Changed) m_Helper->AddUpdateID(folderID);
}

// Does nothing while a batch is open, so it can be called for each file.
void CThreadAddFolder::BeginBatch() {
    if (m_InBatch) return;
    m_InBatch = m_DB->BeginTransaction();
    m_BatchFiles = 0;
    m_BatchStart = std::chrono::steady_clock::now();
}

// The transaction ends before the calls are forwarded, so whoever takes an item from the queues
// can find its row. Harmless when no batch is open. Progress is written only if files were handled
// since the last commit.
void CThreadAddFolder::CommitBatch() {
    if (m_InBatch) m_DB->EndTransaction();
    m_InBatch = false;
    m_Deferred.Forward(m_FileQueue, m_CriteriaQueue);
    if (!m_CountFlag && m_BatchFiles > 0) m_Helper->SetFolderCurrentCount(m_FolderID, m_ItemCount);
    m_BatchFiles = 0;
}

// Records the call instead of making it. The lambda captures by value, so the path (and the
// settings in AddItem) are copies that outlast the caller's references.
void CThreadAddFolder::CDeferredQueues::AddFolder(long long folderID, const std::string& path, int fileCount,
                                                  long long parentID, int actionType) {
    m_Calls.push_back([=](CThreadProcessFiles* files, CDBCriteriaQueue*) {
        files->AddFolder(folderID, path, fileCount, parentID, actionType);
    });
}

void CThreadAddFolder::CDeferredQueues::AddItem(long long fileID, const std::string& path, int type, int subtype,
                                                long long duration, bool maintain,
                                                const CDBUpdateFolderSettings& settings) {
    m_Calls.push_back([=](CThreadProcessFiles* files, CDBCriteriaQueue*) {
        files->AddItem(fileID, path, type, subtype, duration, maintain, settings);
    });
}

void CThreadAddFolder::CDeferredQueues::AddItem(long long itemID, int itemType) {
    m_Calls.push_back([=](CThreadProcessFiles*, CDBCriteriaQueue* criteria) {
        // Without a criteria queue the recorded call is dropped here.
        if (criteria) criteria->AddItem(itemID, itemType);
    });
}

// Plays the calls back in the order they were recorded, then empties the list so that none is sent
// twice.
void CThreadAddFolder::CDeferredQueues::Forward(CThreadProcessFiles* files, CDBCriteriaQueue* criteria) {
    for (const auto& call : m_Calls) call(files, criteria);
    m_Calls.clear();
}

// A file that already has a row is only linked to the folder, and in maintenance with Setting3
// queued for processing again. One without a row is added, in maintenance only with Setting1.
void CThreadAddFolder::AddMediaFile(const std::string& path, long long folderID) {
    BeginBatch();
    ++m_BatchFiles;
    const long long id = m_DB->GetFileID(path);
    if (id > 0) {
        // The row may have come from another folder, so the link is checked separately; the check
        // avoids a second link to the same folder.
        if (!m_DB->IsFileInFolder(id, folderID)) m_DB->AddFileToFolder(id, folderID);
        if (m_Maintenance && m_Settings.Setting3) {
            int type = 0, subtype = 0;
            long long duration = 0;
            m_DB->GetFileTypeAndDuration(id, type, subtype, duration);
            m_Deferred.AddItem(id, path, type, subtype, duration, true, m_Settings);
            m_Deferred.AddItem(id, 0);
        }
    } else if (!m_Maintenance || m_Settings.Setting1) {
        int type = 0;
        long long duration = 0;
        // m_Deferred stands in for both queues, because the new row is not committed yet.
        const long long added = m_DB->AddFile(path, folderID, &m_Deferred, &m_Deferred, type, duration, m_Settings);
        if (added > 0) {
            LIB_LOG(INFO, "CThreadAddFolder::AddFolder", "File added: %s", path.c_str());
        } else {
            LIB_LOG(INFO, "CThreadAddFolder::AddFolder", "File not added: %s", path.c_str());
        }
        m_Changed = true;
        if (m_Maintenance) m_FilesTouched = true;
    }
    // At 60 ms a file the time limit ends the batch after the fifth file (300 ms); at 0.1 ms a
    // file the count ends it at 500 (50 ms).
    if (m_BatchFiles >= kBatchFiles || std::chrono::steady_clock::now() - m_BatchStart >= kBatchTime) CommitBatch();
}

void CThreadAddFolder::AddPlaylistFile(const std::string& path, const std::string& name, long long folderID) {
    if (m_Maintenance) {
        // A playlist is stored as a folder row whose path is the playlist file, so it is looked up
        // among the folders. One that is already known is not imported again.
        auto known = m_KnownFolders.find(path);
        if (known != m_KnownFolders.end()) {
            m_KnownFolders.erase(known);
            return;
        }
        if (!m_Settings.Setting1) return;
    }
    CDBItemFolder folder;
    folder.Type = kPlaylistFolder;
    folder.Subtype = CDBFuncs::GetPlaylistType(name);
    folder.Title = name;
    folder.SortTitle = name;
    folder.ParentID = folderID;
    folder.Path = path;
    folder.SortAttribute = kPlaylistSortAttribute;
    const long long id = m_DB->AddFolder(&folder, m_FileQueue, true);
    if (id <= 0) return;
    m_Changed = true;
    if (m_FolderQueue) m_FolderQueue->AddFolder(id, name, folderID, CThreadProcessFolders::kInserted);
    m_FileQueue->GetIntakeSteps()->StartPlaylistImport(path, id, m_ServerFlag, m_FileQueue, m_FolderQueue,
                                                       m_CriteriaQueue, m_Watcher, false, m_Settings,
                                                       CPlaylistParser::kUtf8CodePage);
}

void CThreadAddFolder::Finish() {
    // A walk that was cut short leaves items on the maps that it simply had not reached. Deleting
    // them would remove rows of files that still exist, so quitting skips all removal.
    if (m_Maintenance && !IsQuitting()) {
        for (const auto& [path, folder] : m_KnownFolders) {
            if (!m_Settings.Setting2 || IsUnderUnavailable(path)) continue;
            // Must come before the folder's own row goes, while the tree below it is still whole.
            RemoveDescendants(folder.id);
            m_DB->DeleteFolder(folder.id, true, true, true);
            m_FilesTouched = m_Changed = true;
            if (m_FolderQueue)
                m_FolderQueue->AddFolder(folder.id, folder.title, folder.parentID, CThreadProcessFolders::kChanged);
            m_Helper->AddUpdateID(folder.parentID);
        }
        for (const auto& [path, id] : m_KnownFiles) {
            if (!m_Settings.Setting2 || IsUnderUnavailable(path)) continue;
            m_DB->DeleteFileFromDB(id);
            m_FilesTouched = m_Changed = true;
        }
        if (m_Changed && m_Watcher) CThreadWatchMutex::TriggerMutex(m_ServerFlag ? 8 : 7);
    }
    m_KnownFolders.clear();
    m_KnownFiles.clear();
    SetQuit();
    if (!m_CountFlag) {
        m_FileQueue->FlushPending();
        m_Helper->DeleteProcessedFolder(m_FolderID);
    }
}

void CThreadAddFolder::RemoveDescendants(long long folderID) {
    // Deleting a folder row leaves its child folders; under a folder that vanished
    // they vanished too, and would stay behind unreachable with their files.
    std::vector<long long> children;
    {
        // The ids are gathered first and the statement closed, so no rows are deleted from the
        // table while it is being read.
        tsm::db::Statement read(m_DB->GetConnection(), "SELECT ID FROM Folders WHERE ParentID=?1");
        read.BindInt64(1, folderID);
        while (read.StepRow()) children.push_back(read.Int64(0));
    }
    for (long long child : children) {
        // Deepest first: for A > B > C, the call for A deletes C, then B, and Finish deletes A
        // itself.
        RemoveDescendants(child);
        m_DB->DeleteFolder(child, true, true, false);
    }
}

void CThreadAddFolder::RemoveEmptyValueFolders() {
    // Deletes one folder per round and then reads the list again, because a deletion can leave the
    // parent empty and the counts already read would be stale. Ends with the first round that
    // finds nothing to delete.
    for (bool removed = true; removed;) {
        removed = false;
        CDBItemFolderList folders;
        m_DB->GetDynamicFolders(folders);
        for (const auto& folder : folders) {
            if (folder->Subtype != kValueFolder || folder->ChildFolderCount > 0 || folder->ChildFileCount > 0) continue;
            m_DB->DeleteFolder(folder->ID, true, false, false);
            if (m_FolderQueue)
                m_FolderQueue->AddFolder(folder->ID, folder->Title, folder->ParentID, CThreadProcessFolders::kChanged);
            removed = true;
            break;
        }
    }
}

void CThreadAddFolder::MarkUnavailable(const std::string& path) {
    LIB_LOG(WARNING, "CThreadAddFolder::MarkUnavailable", "Folder cannot be read, nothing under it is removed: %s",
            path.c_str());
    m_Unavailable.push_back(path);
}

// The slash is added so that only whole path parts match: an unavailable "/media/a" covers
// "/media/a/x" but not "/media/ab/x". The root is a copy because it is changed here.
bool CThreadAddFolder::IsUnderUnavailable(const std::string& path) const {
    for (std::string root : m_Unavailable) {
        if (path == root) return true;
        tsm::path::AddTrailingSlash(root);
        if (path.compare(0, root.size(), root) == 0) return true;
    }
    return false;
}

bool CThreadAddFolder::RootLooksUnmounted(const std::string& root) {
    std::vector<CDirectoryEntry> entries;
    struct stat info;
    // A root that cannot be listed is not judged here: AddFolder meets the same failure and marks
    // it unavailable itself.
    if (!ListDirectory(root, entries) || ::stat(root.c_str(), &info) != 0) return false;
    std::lock_guard<std::mutex> guard(s_RootDevicesLock);
    if (!entries.empty()) {
        s_RootDevices[root] = info.st_dev;
        return false;
    }
    // Empty: a disk that is not there, or a folder whose contents were deleted?
    if (IsMountPoint(root)) return false;
    // Reached only when nothing is mounted on the root, so an fstab entry means that its disk is
    // missing.
    if (IsListedMountPoint(root)) return true;
    // For mounts that fstab does not name. If the root held files on device 40 and is now empty on
    // device 2, the disk is gone. A root never seen with contents counts as truly empty.
    auto known = s_RootDevices.find(root);
    return known != s_RootDevices.end() && known->second != info.st_dev;
}
