// One 100-item page of a 100,000-file container at its start, middle and end, as
// a renderer without and with a parental level (3) asks for it: the fixed "all
// music" container, a disk folder holding every file, and the ready-made dynamic
// playlist "All Music Files" through its stored query; and that playlist's count.
// The library is written once per run with plain SQL: every file a music file
// with one audio stream, a genre, an artist and an album, parental levels 0 to 5.
// Warm runs page a container whose ordered ids the browse cache holds; cold runs
// commit a change first (a file's new title, on another thread's connection as a
// scan commits it), so every page reads the container's order again: from the
// title order index for the fixed container and the playlist, from the library's
// title order kept to the folder's members for the disk folder; the title letters
// are counted by ranges of the title index. "AfterAnalysis" runs commit what a
// scan commits most: a file's analysis result (its duration), which no measured
// container lists by, so its order stays in the cache. "AfterAdding" runs commit a
// scan's batch: kAddedFiles new music files in one transaction, linked to the disk
// folder (the library grows by that much with every page measured).
// Each page is read inside one read transaction, as the server reads a page.
// TSM_BENCH_LIBRARY=<folder> makes the library there and keeps it for later runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "BenchLibraryFolder.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Main/DBMainBrowseCache.h"
#include "core/Records/DBQueueRecords.h"

namespace {

constexpr int kFiles = 100000;
constexpr unsigned kPage = 100;
// A batch of the scan's first walk: it commits every 250 ms, a few hundred files.
constexpr int kAddedFiles = 250;

// What is committed before each page: nothing (warm), a change of the order, an analysis result.
enum class Commit { kNone, kTitle, kAnalysis, kAdded };

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_Statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_Statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& Int(int index, long long value) {
        sqlite3_bind_int64(m_Statement, index, value);
        return *this;
    }
    Statement& Text(int index, const std::string& value) {
        sqlite3_bind_text(m_Statement, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    long long Column() {
        const long long value = sqlite3_step(m_Statement) == SQLITE_ROW ? sqlite3_column_int64(m_Statement, 0) : 0;
        sqlite3_reset(m_Statement);
        return value;
    }
    long long Run() {
        sqlite3_step(m_Statement);
        sqlite3_reset(m_Statement);
        return sqlite3_last_insert_rowid(sqlite3_db_handle(m_Statement));
    }

private:
    sqlite3_stmt* m_Statement = nullptr;
};

class Library {
public:
    static Library& Instance() {
        static Library library;
        return library;
    }
    CDB* db = nullptr;
    long long diskFolder = 0;
    long long allMusic = 0;
    long long visible[8] = {};  // files a renderer of that level sees

    // A commit that changes what every measured container shows: one file's title
    // moves it across the title order and between two title letters; or one that
    // changes a file's analysis result, written as the scan writes it. Outside the
    // timing: the measure is the first page after it, not the commit.
    // It comes from another connection, as the scan's and the library threads' do:
    // the browsing connection then finds its memory map stale at its next read.
    void Change(benchmark::State& state, Commit commit) {
        if (commit != Commit::kNone) Write(state, commit);
        // Each page is a request: the server takes its thread's connection first,
        // which chooses whether it reads through the map.
        db = CDB::GetDB(true);
    }

private:
    void Write(benchmark::State& state, Commit commit) {
        static const char* const titles[] = {"Love Love 1", "Star Star 499"};
        state.PauseTiming();
        const unsigned change = ++m_Changes;
        std::thread writer([this, commit, change] {
            CDB* scan = CDB::GetDB(true);
            if (commit == Commit::kAdded) {
                Add(scan, change);
            } else if (commit == Commit::kTitle) {
                Statement retitle(scan->GetConnection(), "UPDATE Files SET Title=?1, SortTitle=?1 WHERE ID=1");
                retitle.Text(1, titles[change % 2]).Run();
            } else {
                std::unique_ptr<CDBItemFile> file;
                if (scan->GetItemFile(1 + (change * 7919LL) % kFiles, file) && file) {
                    file->Duration = 180000000 + change;
                    scan->UpdateFile(file.get());
                }
            }
            CDB::ReleaseDB(false);
        });
        writer.join();
        state.ResumeTiming();
    }

    void Add(CDB* scan, unsigned change) {
        sqlite3* connection = scan->GetConnection();
        scan->BeginTransaction();
        Statement file(connection,
                       "INSERT INTO Files (Type, Subtype, Path, Title, SortTitle, FileName, Parental, DateAdded) "
                       "VALUES(10, 0, ?1, ?2, ?2, ?2, ?3, 0)");
        Statement link(connection, "INSERT INTO FilesToFolders VALUES(?1, ?2)");
        for (int i = 0; i < kAddedFiles; ++i) {
            const std::string name = "Added " + std::to_string(change) + " " + std::to_string(i * 7919 % 1000);
            const long long id =
                file.Text(1, "/srv/music/added/" + std::to_string(change) + "-" + std::to_string(i) + ".mp3")
                    .Text(2, name)
                    .Int(3, i % 6)
                    .Run();
            link.Int(1, id).Int(2, diskFolder).Run();
        }
        scan->EndTransaction();
    }

    Library() {
        m_Folder = BenchLibraryFolder("browse", m_Keep);
        CDBBase::s_PathToDBs = m_Folder;
        // Listings are measured as the server's request threads read them.
        CDB::MapFileOnThisThread();
        db = CDB::GetDB(true);
        const long long music = db->GetFolderIDBySubtype(3);
        allMusic = db->GetFolderIDByTitle("All Music Files", music);
        diskFolder = db->GetFolderIDByTitle("Everything", music);
        if (diskFolder <= 0) {
            diskFolder = db->InsertFolder(32, music, 0, 19, true, "Everything", "", 4, 0, 0, "/srv/music/");
            Fill();
        }
        Statement count(db->GetConnection(), "SELECT COUNT(*) FROM Files WHERE ?1=0 OR Parental<=?1");
        for (int level = 0; level < 8; ++level) visible[level] = count.Int(1, level).Column();
    }
    ~Library() {
        CDB::ReleaseDB(false);
        if (!m_Keep) std::filesystem::remove_all(m_Folder);
    }

    void Fill() {
        static const char* words[] = {"Love",  "Night", "Summer", "Blue", "Road", "Heart", "Fire",  "Rain",
                                      "Dance", "Dream", "Light",  "Song", "Time", "Home",  "River", "Star"};
        sqlite3* connection = db->GetConnection();
        db->BeginTransaction();
        Statement metadata(connection, "INSERT INTO Metadata VALUES(NULL, ?1, ?2)");
        long long genres = 0, artists = 0, albums = 0;
        for (int i = 0; i < 300; ++i) genres = metadata.Int(1, 3).Text(2, "Genre " + std::to_string(i)).Run();
        for (int i = 0; i < 5000; ++i) artists = metadata.Int(1, 4).Text(2, "Artist " + std::to_string(i)).Run();
        for (int i = 0; i < 10000; ++i) albums = metadata.Int(1, 6).Text(2, "Album " + std::to_string(i)).Run();
        Statement file(connection,
                       "INSERT INTO Files (Type, Subtype, Path, Title, SortTitle, FileName, AlbumID, Duration, "
                       "Rating, Parental, DateAdded, Year, TrackOrder, PlayCount) VALUES(10, 0, ?1, ?2, ?2, ?2, ?3, "
                       "180000000, ?4, ?5, ?6, 2001, ?7, 0)");
        Statement stream(connection,
                         "INSERT INTO FileStreams (FileID, Type, Codec, Bitrate, Channels, Samplerate) VALUES(?1, 10, "
                         "'mp3', 320000, 2, 44100)");
        Statement link(connection, "INSERT INTO MetadataToFiles VALUES(?1, ?2)");
        Statement folder(connection, "INSERT INTO FilesToFolders VALUES(?1, ?2)");
        std::mt19937 random(7);
        for (int i = 0; i < kFiles; ++i) {
            const std::string title =
                std::string(words[random() % 16]) + " " + words[random() % 16] + " " + std::to_string(random() % 500);
            const long long album = albums - static_cast<long long>(random() % 10000);
            const long long id = file.Text(1, "/srv/music/" + std::to_string(i) + ".mp3")
                                     .Text(2, title)
                                     .Int(3, album)
                                     .Int(4, random() % 6)
                                     .Int(5, random() % 6)
                                     .Int(6, 130000000000000000LL + i)
                                     .Int(7, i % 20)
                                     .Run();
            stream.Int(1, id).Run();
            link.Int(1, genres - static_cast<long long>(random() % 300)).Int(2, id).Run();
            link.Int(1, artists - static_cast<long long>(random() % 5000)).Int(2, id).Run();
            link.Int(1, album).Int(2, id).Run();
            folder.Int(1, id).Int(2, diskFolder).Run();
        }
        db->EndTransaction();
        db->Analyze();
    }

    std::string m_Folder;
    bool m_Keep = false;
    unsigned m_Changes = 0;
};

CDBDevice* Renderer(int level) {
    static CDBDevice devices[8];
    devices[level].DeviceRating = level;
    return &devices[level];
}

// Arguments: the page's start in thousandths of what the renderer sees, its parental level.
unsigned Start(const benchmark::State& state) {
    const long long visible = Library::Instance().visible[state.range(1)];
    return static_cast<unsigned>((visible - kPage) * state.range(0) / 1000);
}

void Check(benchmark::State& state, size_t listed, unsigned total) {
    if (listed != kPage || total == 0) state.SkipWithError("short page");
}

void AllMusicPage(benchmark::State& state, Commit commit) {
    Library& library = Library::Instance();
    for (auto _ : state) {
        library.Change(state, commit);
        tsm::db::PageReadTransaction transaction(library.db->GetConnection());
        CDBItemFolderList folders;
        CDBItemFileList files;
        unsigned total = 0;
        std::string containerClass;
        library.db->GetItems("4", folders, files, total, Start(state), kPage,
                             Renderer(static_cast<int>(state.range(1))), containerClass, "");
        Check(state, files.size(), total);
    }
}

void BM_AllMusicPage(benchmark::State& state) { AllMusicPage(state, Commit::kNone); }
void BM_AllMusicPageCold(benchmark::State& state) { AllMusicPage(state, Commit::kTitle); }
void BM_AllMusicPageColdAfterAnalysis(benchmark::State& state) { AllMusicPage(state, Commit::kAnalysis); }
void BM_AllMusicPageColdAfterAdding(benchmark::State& state) { AllMusicPage(state, Commit::kAdded); }

void ChildrenPage(benchmark::State& state, long long folderID, Commit commit) {
    Library& library = Library::Instance();
    for (auto _ : state) {
        library.Change(state, commit);
        tsm::db::PageReadTransaction transaction(library.db->GetConnection());
        CDBItemFolderList folders;
        CDBItemFileList files;
        unsigned total = 0;
        library.db->GetItemChildren(folderID, folders, files, total, Start(state), kPage,
                                    Renderer(static_cast<int>(state.range(1))));
        Check(state, files.size(), total);
    }
}

void BM_DiskFolderPage(benchmark::State& state) { ChildrenPage(state, Library::Instance().diskFolder, Commit::kNone); }
void BM_DynamicPlaylistPage(benchmark::State& state) {
    ChildrenPage(state, Library::Instance().allMusic, Commit::kNone);
}
void BM_DiskFolderPageCold(benchmark::State& state) {
    ChildrenPage(state, Library::Instance().diskFolder, Commit::kTitle);
}
void BM_DiskFolderPageColdAfterAnalysis(benchmark::State& state) {
    ChildrenPage(state, Library::Instance().diskFolder, Commit::kAnalysis);
}
void BM_DynamicPlaylistPageCold(benchmark::State& state) {
    ChildrenPage(state, Library::Instance().allMusic, Commit::kTitle);
}
void BM_DynamicPlaylistPageColdAfterAnalysis(benchmark::State& state) {
    ChildrenPage(state, Library::Instance().allMusic, Commit::kAnalysis);
}
void BM_DiskFolderPageColdAfterAdding(benchmark::State& state) {
    ChildrenPage(state, Library::Instance().diskFolder, Commit::kAdded);
}
void BM_DynamicPlaylistPageColdAfterAdding(benchmark::State& state) {
    ChildrenPage(state, Library::Instance().allMusic, Commit::kAdded);
}

// The music placeholder's "Title" folder: 27 letter playlists, each counted
// through its stored query.
void TitleLetters(benchmark::State& state, Commit commit) {
    Library& library = Library::Instance();
    const long long letters = library.db->GetFolderIDByTitle("Title", library.db->GetFolderIDBySubtype(3));
    for (auto _ : state) {
        library.Change(state, commit);
        CDBItemFolderList folders;
        CDBItemFileList files;
        unsigned total = 0;
        library.db->GetItemChildren(letters, folders, files, total, 0, 0, Renderer(static_cast<int>(state.range(0))));
        if (folders.size() != 27) state.SkipWithError("not the 27 letters");
    }
}

void BM_TitleLetters(benchmark::State& state) { TitleLetters(state, Commit::kNone); }
void BM_TitleLettersCold(benchmark::State& state) { TitleLetters(state, Commit::kTitle); }
void BM_TitleLettersColdAfterAnalysis(benchmark::State& state) { TitleLetters(state, Commit::kAnalysis); }

void DynamicPlaylistCount(benchmark::State& state, Commit commit) {
    Library& library = Library::Instance();
    std::unique_ptr<CDBItemFolder> folder;
    library.db->GetItemFolder(library.allMusic, folder, false, nullptr);
    for (auto _ : state) {
        library.Change(state, commit);
        folder->ChildFileCount = 0;
        library.db->GetItemChildrenCount(folder.get(), Renderer(static_cast<int>(state.range(0))));
        if (folder->ChildFileCount == 0) state.SkipWithError("no count");
    }
}

void BM_DynamicPlaylistCount(benchmark::State& state) { DynamicPlaylistCount(state, Commit::kNone); }
void BM_DynamicPlaylistCountCold(benchmark::State& state) { DynamicPlaylistCount(state, Commit::kTitle); }
void BM_DynamicPlaylistCountColdAfterAnalysis(benchmark::State& state) {
    DynamicPlaylistCount(state, Commit::kAnalysis);
}

void Pages(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"permille", "level"})->ArgsProduct({{0, 500, 1000}, {0, 3}})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_AllMusicPage)->Apply(Pages);
BENCHMARK(BM_DiskFolderPage)->Apply(Pages);
BENCHMARK(BM_DynamicPlaylistPage)->Apply(Pages);
BENCHMARK(BM_DynamicPlaylistCount)->ArgName("level")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllMusicPageCold)->Apply(Pages);
BENCHMARK(BM_DiskFolderPageCold)->Apply(Pages);
BENCHMARK(BM_DynamicPlaylistPageCold)->Apply(Pages);
BENCHMARK(BM_TitleLetters)->ArgName("level")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleLettersCold)->ArgName("level")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DynamicPlaylistCountCold)->ArgName("level")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_AllMusicPageColdAfterAnalysis)->Apply(Pages);
BENCHMARK(BM_DiskFolderPageColdAfterAnalysis)->Apply(Pages);
BENCHMARK(BM_DynamicPlaylistPageColdAfterAnalysis)->Apply(Pages);
BENCHMARK(BM_TitleLettersColdAfterAnalysis)->ArgName("level")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DynamicPlaylistCountColdAfterAnalysis)->ArgName("level")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
// Last: each of their pages adds files to the library.
BENCHMARK(BM_AllMusicPageColdAfterAdding)->Apply(Pages);
BENCHMARK(BM_DiskFolderPageColdAfterAdding)->Apply(Pages);
BENCHMARK(BM_DynamicPlaylistPageColdAfterAdding)->Apply(Pages);

}  // namespace
