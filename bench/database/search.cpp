// Search on a 100,000-file library as a control point sends it, first page of 100:
// a title word that 1 % of the files carry, a class with an artist, and every item
// ("derivedfrom object.item"), with and without a parental level (3). Cold runs
// commit a change first: `cold:1` on another thread's connection (a file's new
// title, as a scan commits it: the browsing connection then finds its memory map
// stale, and the browse cache brings the kept ids up to date with that file), and
// `cold:2` on a plain connection, as another program writes, after which every
// kept result is read again whole and the browsing connection's map is stale too;
// `cold:3` commits nothing but has the browse cache forget what it kept: what a
// search not asked for before costs. The
// library is written once with plain SQL: 70 % music, 20 % video, 10 % photos, each
// music file with an artist of 5,000 and a genre of 300.
// TSM_BENCH_LIBRARY=<folder> makes the library there and keeps it for later runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "BenchLibraryFolder.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBMainBrowseCache.h"
#include "core/Database/Main/SearchCriteriaParser.h"
#include "core/Database/Main/SearchQuery.h"
#include "core/Database/Sql/DBStatement.h"

namespace {

constexpr int kFiles = 100000;
constexpr unsigned kPage = 100;

// Runs a prepared insert or update once and makes it ready for the next; the id of the row inserted.
long long Run(tsm::db::Statement& statement, sqlite3* db) {
    statement.StepDone();
    statement.Reset();
    return sqlite3_last_insert_rowid(db);
}

class Library {
public:
    static Library& Instance() {
        static Library library;
        return library;
    }
    CDB* db = nullptr;

    // A commit from another connection that retitles one file, outside the timing:
    // the measure is the first page after it. `cold` 1: a library connection of
    // this process; 2: another program's; 3: none, the kept results forgotten.
    void Change(benchmark::State& state, long long cold) {
        if (cold == 3) {
            state.PauseTiming();
            tsm::db::BrowseCache::Instance().Clear();
            state.ResumeTiming();
        } else if (cold != 0) {
            state.PauseTiming();
            const std::string title = ++m_Changes % 2 ? "Love Love 1" : "Star Star 499";
            if (cold == 1) {
                std::thread writer([&title] {
                    CDB* scan = CDB::GetDB(true);
                    tsm::db::Statement retitle(scan->GetConnection(),
                                               "UPDATE Files SET Title=?1, SortTitle=?1 WHERE ID=2");
                    Run(retitle.BindText(1, title), scan->GetConnection());
                    CDB::ReleaseDB(false);
                });
                writer.join();
            } else {
                sqlite3* program = nullptr;
                sqlite3_open_v2((m_Folder + "TesmarinMediaMain.tsm").c_str(), &program, SQLITE_OPEN_READWRITE, nullptr);
                sqlite3_busy_timeout(program, 5000);
                sqlite3_stmt* retitle = nullptr;
                sqlite3_prepare_v2(program, "UPDATE Files SET Title=?1 WHERE ID=2", -1, &retitle, nullptr);
                sqlite3_bind_text(retitle, 1, title.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(retitle);
                sqlite3_finalize(retitle);
                sqlite3_close_v2(program);
            }
            state.ResumeTiming();
        }
        db = CDB::GetDB(true);
    }

private:
    Library() {
        m_Folder = BenchLibraryFolder("search", m_Keep);
        CDBBase::s_PathToDBs = m_Folder;
        CDB::MapFileOnThisThread();
        db = CDB::GetDB(true);
        const long long music = db->GetFolderIDBySubtype(3);
        if (db->GetFolderIDByTitle("Everything", music) <= 0) {
            const long long folder = db->InsertFolder(32, music, 0, 19, true, "Everything", "", 4, 0, 0, "/srv/");
            Fill(folder);
        }
    }
    ~Library() {
        CDB::ReleaseDB(false);
        if (!m_Keep) std::filesystem::remove_all(m_Folder);
    }

    void Fill(long long folderID) {
        static const char* words[] = {"Love",  "Night", "Summer", "Blue", "Road", "Heart", "Fire",  "Rain",
                                      "Dance", "Dream", "Light",  "Song", "Time", "Home",  "River", "Star"};
        sqlite3* connection = db->GetConnection();
        db->BeginTransaction();
        tsm::db::Statement metadata(connection, "INSERT INTO Metadata VALUES(NULL, ?1, ?2)");
        long long genres = 0, artists = 0;
        for (int i = 0; i < 300; ++i)
            genres = Run(metadata.BindInt64(1, 3).BindText(2, "Genre " + std::to_string(i)), connection);
        for (int i = 0; i < 5000; ++i)
            artists = Run(metadata.BindInt64(1, 4).BindText(2, "Artist " + std::to_string(i)), connection);
        tsm::db::Statement file(
            connection,
            "INSERT INTO Files (Type, Subtype, Path, Title, SortTitle, FileName, FileSize, Duration, "
            "Parental, DateAdded, DateCreated) VALUES(?1, 0, ?2, ?3, ?3, ?3, ?4, 180000000, ?5, 0, ?6)");
        tsm::db::Statement link(connection, "INSERT INTO MetadataToFiles VALUES(?1, ?2)");
        tsm::db::Statement folder(connection, "INSERT INTO FilesToFolders VALUES(?1, ?2)");
        std::mt19937 random(7);
        for (int i = 0; i < kFiles; ++i) {
            // One file in a hundred carries the word searched for.
            std::string title =
                std::string(words[random() % 16]) + " " + words[random() % 16] + " " + std::to_string(random() % 500);
            if (i % 100 == 42) title += " Tiger";
            const int kind = i % 10;
            const int type = kind < 7 ? 10 : kind < 9 ? 11 : 12;
            file.BindInt64(1, type).BindText(2, "/srv/" + std::to_string(i)).BindText(3, title);
            file.BindInt64(4, 100000 + static_cast<long long>(random() % 10000000));
            file.BindInt64(5, random() % 6).BindInt64(6, 36526 + static_cast<long long>(random() % 9000));
            const long long id = Run(file, connection);
            if (type == 10) {
                link.BindInt64(1, artists - static_cast<long long>(random() % 5000)).BindInt64(2, id);
                Run(link, connection);
                link.BindInt64(1, genres - static_cast<long long>(random() % 300)).BindInt64(2, id);
                Run(link, connection);
            }
            Run(folder.BindInt64(1, id).BindInt64(2, folderID), connection);
        }
        db->EndTransaction();
    }

    std::string m_Folder;
    bool m_Keep = false;
    unsigned m_Changes = 0;
};

const char* const kCriteria[] = {
    "dc:title contains \"tiger\"",
    "upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist = \"Artist 42\"",
    "upnp:class derivedfrom \"object.item\"",
};

// range(0): which criteria; range(1): parental level; range(2): commit before each page (see Change).
void BM_SearchFirstPage(benchmark::State& state) {
    Library& library = Library::Instance();
    std::string error;
    const auto criteria = SearchCriteriaParser::Parse(kCriteria[state.range(0)], error);
    const SearchQuery query = SearchQuery::Build(*criteria, 0, static_cast<int>(state.range(1)), "");
    // TSM_BENCH_PLAN=1 prints each statement and how SQLite runs it.
    static std::set<std::string> printed;
    if (const char* plan = getenv("TSM_BENCH_PLAN"); plan && *plan && printed.insert(query.sql).second) {
        for (const std::string& sql : {query.countSql, query.sql}) {
            if (sql.empty()) continue;
            std::printf("%s\n", sql.c_str());
            tsm::db::Statement explain(library.db->GetConnection(), ("EXPLAIN QUERY PLAN " + sql).c_str());
            while (explain.StepRow()) std::printf("  %s\n", explain.Text(3).c_str());
        }
    }
    unsigned total = 0;
    size_t returned = 0;
    for (auto _ : state) {
        library.Change(state, state.range(2));
        tsm::db::PageReadTransaction transaction(library.db->GetConnection());
        CDBItemFileList files;
        library.db->SearchFiles(query, files, total, 0, kPage);
        returned = files.size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["total"] = total;
    state.counters["returned"] = static_cast<double>(returned);
}

}  // namespace

BENCHMARK(BM_SearchFirstPage)
    ->ArgNames({"criteria", "level", "cold"})
    ->ArgsProduct({{0, 1, 2}, {0, 3}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
