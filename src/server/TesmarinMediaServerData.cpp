// "movedbs" and "deletefiles": moving the library and helper databases to
// another folder, and removing the system's stored data.
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Sql/DBOpen.h"
#include "platform/os/DataFolder.h"
#include "platform/os/LockFile.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"
#include "platform/runtime/Tick.h"
#include "server/ServerLog.h"
#include "server/Service.h"
#include "server/TesmarinMediaServer.h"

namespace {

constexpr const char* kHelperFile = "TesmarinMediaHelper.tsm";
constexpr const char* kMainFile = "TesmarinMediaMain.tsm";
// A database file travels with its write-ahead log and shared-memory index.
constexpr const char* kCompanions[] = {"", "-wal", "-shm"};

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Writes every committed transaction of the write-ahead log into the database
// file. False when it cannot (errno-like code in `error`): another program still
// writes to it, and a move now would part the file from data that is only in its log.
bool Checkpoint(const std::string& path, int& error) {
    error = 0;
    if (!Exists(path)) return true;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = EIO;
        sqlite3_close(db);
        return false;
    }
    tsm::db::SetBusyTimeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    bool done = false;
    if (sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        // The first column is 1 when a reader or writer kept the checkpoint from finishing.
        done = sqlite3_column_int(statement, 0) == 0;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (!done) error = EBUSY;
    return done;
}

// Moves one file; across file systems by copy, sync, rename into place and unlink.
bool MoveFile(const std::string& from, const std::string& to, int& error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) {
        error = errno;
        return false;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        error = errno;
        return false;
    }
    const std::string temporary = to + ".moving";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (out < 0) {
        error = errno;
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || ::write(out, buffer.data(), static_cast<size_t>(got)) != got) {
            ok = false;
            break;
        }
    }
    if (ok && ::fsync(out) != 0) ok = false;
    if (!ok) error = errno ? errno : EIO;
    ::close(in);
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), to.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

// Moves a database with its companions; on failure the ones already moved go back.
bool MoveDatabase(const std::string& fromFolder, const std::string& toFolder, const char* name, int& error) {
    std::vector<const char*> moved;
    for (const char* suffix : kCompanions) {
        const std::string from = fromFolder + name + suffix;
        const std::string to = toFolder + name + suffix;
        if (!Exists(from)) continue;
        if (MoveFile(from, to, error)) {
            moved.push_back(suffix);
            continue;
        }
        for (const char* back : moved) {
            int ignored = 0;
            MoveFile(toFolder + name + back, fromFolder + name + back, ignored);
        }
        return false;
    }
    return true;
}

void MoveBack(const std::string& fromFolder, const std::string& toFolder, const char* name) {
    int ignored = 0;
    for (const char* suffix : kCompanions) {
        const std::string moved = toFolder + name + suffix;
        if (Exists(moved)) MoveFile(moved, fromFolder + name + suffix, ignored);
    }
}

// The folder of the programs' signal sockets in the data folder.
constexpr const char* kSignalsFolder = "Signals";

// The system's own files: databases with their journals, transcodes, converted
// subtitles, device icons, log files, the desktop program's lock file and the
// settings file (the online services' keys among them).
bool IsOwnFile(const std::string& name) {
    using tsm::str::EndsWithNoCase;
    for (const char* extension :
         {".tsm", ".tsm-wal", ".tsm-shm", ".tsm-journal", ".tsmv", ".tsma", ".tsmi", ".tsmt", ".tsms"}) {
        if (EndsWithNoCase(name, extension)) return true;
    }
    if (name == "TesmarinMedia.conf") return true;
    return tsm::str::StartsWith(name, "TesmarinMedia") &&
           (EndsWithNoCase(name, ".txt") || EndsWithNoCase(name, ".lock"));
}

// Removes the own files below an open folder; never follows a symbolic link. In
// the signals folder the sockets are the own files; `ownFolder` names a folder
// of the system's that goes whole even where other subfolders stay.
int DeleteInside(int folder, bool subfolders, bool& kept, bool signals = false, const char* ownFolder = nullptr) {
    const int walk = ::dup(folder);
    DIR* dir = walk >= 0 ? ::fdopendir(walk) : nullptr;
    if (!dir) {
        if (walk >= 0) ::close(walk);
        return errno;
    }
    int result = 0;
    errno = 0;
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) names.push_back(entry->d_name);
    const int readError = errno;
    ::closedir(dir);
    if (readError) return readError;
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '.') {
            if (name != "." && name != "..") kept = true;
            continue;
        }
        struct stat info;
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        if (S_ISDIR(info.st_mode)) {
            const bool signalsFolder = ownFolder && name == ownFolder;
            if (!subfolders && !signalsFolder) {
                kept = true;
                continue;
            }
            const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) return errno;
            bool childKept = false;
            result = DeleteInside(child, true, childKept, signals || signalsFolder);
            ::close(child);
            if (result != 0) return result;
            if (childKept || ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) kept = true;
        } else if ((S_ISREG(info.st_mode) && IsOwnFile(name)) || (signals && S_ISSOCK(info.st_mode))) {
            if (::unlinkat(folder, name.c_str(), 0) != 0) return errno;
        } else {
            kept = true;
        }
    }
    return 0;
}

}  // namespace

int CTesmarinMediaServer::MoveDBs(const std::string& folder) {
    static constexpr const char* kFunction = "CTesmarinMediaServer::MoveDBs";
    if (folder.empty()) {
        SvcLogError("MoveDBs", 1);
        return 1;
    }
    std::string target = folder;
    tsm::str::Trim(target, " \t\"");
    if (target.empty()) {
        SvcLogError("MoveDBs", 1);
        return 1;
    }

    // The desktop program holds this lock while it runs; wait until it has gone.
    tsm::os::LockFile desktop(CDBConfig::GetDBPath() + "TesmarinMediaGUI.lock");
    for (int tries = 0;;) {
        int error = 0;
        if (desktop.TryLock(&error)) break;
        if (error != EWOULDBLOCK) SvcLogError("MoveDBs (mutex)", static_cast<unsigned long>(error));
        if (++tries > 20) {
            SvcLogError("MoveDBs", 99);
            return 2;
        }
        tsm::SleepMs(m_TryMs);
    }

    CDBConfig* config = CDBConfig::GetDB(true, false);
    std::string source = config ? config->GetPathToDBs() : std::string();
    tsm::path::AddTrailingSlash(source);
    std::string destination = target;
    tsm::path::AddTrailingSlash(destination);

    auto failed = [&](int error) {
        SERVER_LOG(SEVERE, kFunction, "Error in move: %d (%d)", error, 0);
        SvcLogError("MoveDBs", static_cast<unsigned long>(error));
        return 0;
    };
    int error = 0;
    if (source.empty() || source == "/") return failed(ENOENT);
    if (!tsm::os::CreateFolderLevels(target, &error)) return failed(error);
    struct stat from;
    struct stat to;
    const bool sameFolder = ::stat(source.c_str(), &from) == 0 && ::stat(destination.c_str(), &to) == 0 &&
                            from.st_dev == to.st_dev && from.st_ino == to.st_ino;
    for (const char* name : {kHelperFile, kMainFile}) {
        if (!Checkpoint(source + name, error)) return failed(error);
    }
    if (!sameFolder) {
        // Another library in the target folder is never overwritten.
        auto move = [&](const char* name) {
            SERVER_LOG(INFO, kFunction, "Moving from: %s, to: %s", (source + name).c_str(),
                       (destination + name).c_str());
            if (Exists(destination + name)) {
                error = EEXIST;
                return false;
            }
            return MoveDatabase(source, destination, name, error);
        };
        if (!move(kHelperFile)) return failed(error);
        if (!move(kMainFile)) {
            // Both files or neither: the configuration names one folder for the two.
            MoveBack(source, destination, kHelperFile);
            return failed(error);
        }
    }
    config->SetPathToDBs(target);
    CDBConfig::ReleaseDB(true);
    return 0;
}

int CTesmarinMediaServer::DeleteFolderTree(const std::string& folder, bool subfolders) {
    return DeleteFolderTree(folder, subfolders, nullptr);
}

int CTesmarinMediaServer::DeleteFolderTree(const std::string& folder, bool subfolders, const char* ownFolder) {
    // Only absolute folders below the root: a missing configuration value must not
    // turn into "/".
    if (folder.size() < 2 || folder[0] != '/') return 0;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    bool kept = false;
    const int result = DeleteInside(fd, subfolders, kept, false, ownFolder);
    ::close(fd);
    if (result != 0) return result;
    if (kept) return ENOTEMPTY;
    return ::rmdir(folder.c_str()) == 0 ? 0 : errno;
}

void CTesmarinMediaServer::DeleteFiles() {
    CDBConfig* config = CDBConfig::GetDB(true, false);
    const std::string dataFolder = CDBConfig::GetDBPath();
    const std::string databases = config ? config->GetPathToDBs() : std::string();
    const std::string logs = CDBConfig::GetLogsPath();
    const std::string transcoding = config ? config->GetPathToTranscoding() : std::string();
    CDBConfig::ReleaseDB(true);
    // Transcodes and logs sit in folders of their own; the database and data
    // folders may be folders of the user's, so only their top level is looked at,
    // and the data folder's signal sockets.
    DeleteFolderTree(transcoding, true);
    DeleteFolderTree(logs, true);
    DeleteFolderTree(databases, false);
    DeleteFolderTree(dataFolder, false, kSignalsFolder);
}
