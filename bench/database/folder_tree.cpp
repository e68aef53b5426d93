// Loading the desktop program's folder tree from a library of 10,000 disk folders
// (100 under "My Videos", each with 99 subfolders, files linked to the first
// level) beside the 85 ready-made folders, with every folder's counts and the
// criteria of the dynamic ones.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"

namespace {

// Times LoadFolderTree on a generated library: 100 + 100 x 99 = 10,000 folders and 100 x 20 =
// 2,000 linked files. The Library constructor writes them through CDB and plain SQL into a
// database in a temporary folder, and the destructor removes it. Nothing is written between
// iterations, so every load reads the same rows.
constexpr int kTopFolders = 100;
constexpr int kSubfolders = 99;
constexpr int kFilesPerTopFolder = 20;

class Library {
public:
    Library() {
        char pattern[] = "/tmp/tsmbench-XXXXXX";
        m_Folder = std::string(mkdtemp(pattern)) + "/";
        CDBBase::s_PathToDBs = m_Folder;
        db = CDB::GetDB(true);
        const long long videos = db->GetFolderIDBySubtype(1);
        // One transaction for some 14,000 inserts; otherwise SQLite would commit each one
        // separately.
        db->BeginTransaction();
        long long fileID = 0;
        for (int i = 0; i < kTopFolders; ++i) {
            // Paths are rows only, with no such folders made on disk. Each ends with '/', so names
            // are appended directly: for i = 3 and j = 7 the subfolder is /srv/videos/3/7/.
            const std::string path = "/srv/videos/" + std::to_string(i) + "/";
            const long long top =
                db->InsertFolder(32, videos, i + 1, 19, true, "Folder " + std::to_string(i), "", 4, 0, 0, path);
            for (int j = 0; j < kSubfolders; ++j)
                db->InsertFolder(32, top, j + 1, 19, true, "Sub " + std::to_string(j), "", 4, 0, 0,
                                 path + std::to_string(j) + "/");
            for (int k = 0; k < kFilesPerTopFolder; ++k) {
                const std::string file = path + "f" + std::to_string(k) + ".mkv";
                sqlite3_stmt* insert = nullptr;
                CDBFuncs::SQLPrepare(db->GetConnection(), &insert,
                                     "INSERT INTO Files (ID, Type, Path) VALUES(?1, 11, ?2)");
                // The ID is chosen here rather than by SQLite, so the link below can use it again.
                // It runs on across folders: the first file of the second folder gets 21.
                sqlite3_bind_int64(insert, 1, ++fileID);
                sqlite3_bind_text(insert, 2, file.c_str(), -1, SQLITE_TRANSIENT);
                CDBFuncs::SQLStep(insert);
                sqlite3_finalize(insert);
                CDBFuncs::SQLExecute(db->GetConnection(), ("INSERT INTO FilesToFolders VALUES(" +
                                                           std::to_string(fileID) + ", " + std::to_string(top) + ")")
                                                              .c_str());
            }
        }
        db->EndTransaction();
    }
    ~Library() {
        // The connection is released before the folder with its database is deleted.
        CDB::ReleaseDB(false);
        std::filesystem::remove_all(m_Folder);
    }
    CDB* db;

private:
    std::string m_Folder;
};

void BM_LoadFolderTree(benchmark::State& state) {
    Library library;
    int folders = 0;
    for (auto _ : state) {
        // A new map each time, so no load finds entries of the one before; freeing it is part of
        // the measured time.
        std::map<long long, CDBItemFolderList> tree;
        folders = 0;
        benchmark::DoNotOptimize(library.db->LoadFolderTree(tree, folders));
    }
    state.counters["folders"] = folders;
    // The last load's count stands for each iteration, as the library stays unchanged.
    state.SetItemsProcessed(state.iterations() * folders);
}
BENCHMARK(BM_LoadFolderTree)->Unit(benchmark::kMillisecond);

}  // namespace
