// Criteria evaluation of a generated library against the ready-made criteria
// folders: 20,000 files (music, video and photos with genres, artists, albums,
// years, months and parental levels) are inserted as complete records, queued,
// and evaluated one after another on this thread without the pause between
// files. Prints the time per file; the target is under 2 ms.
//
// Usage: bench_criteria [--files N]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "../../tests/core/Library/Criteria/CriteriaTestSupport.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "platform/runtime/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Main goes through three stages that share one temporary data folder: it fills a new library,
// queues the files by ID, and drains the queue against the clock. Count then reads the results
// back from the database for the printed figures. The exit code is 0 when the number evaluated
// equals the number asked for and the mean time is below the target.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Gives the first column of the first row, or -1 when the query yields no row, which keeps that
// case apart from a count of 0.
long long Count(sqlite3* db, const char* sql) {
    tsm::db::Statement statement(db, sql);
    return statement.StepRow() ? statement.Int64(0) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 20000;
    // Arguments are read in pairs, so a last flag without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--files")) count = std::atoi(argv[i + 1]);
    tsm::log::LogManager::Instance().Reset();
    tsm::log::LogManager::Instance().Configure("plist:.level=OFF;");
    // A writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/tsm-bench-criteria-XXXXXX";
    const std::string data = std::string(::mkdtemp(name)) + "/";
    ::setenv("TESMARIN_DATA_DIR", data.c_str(), 1);
    // Has to be set before GetDB opens the databases below.
    CDBBase::s_PathToDBs = data;

    CDB* db = CDB::GetDB(true);
    CDBHelper* helper = CDBHelper::GetDB(true);
    const char* genres[] = {"Rock", "Jazz", "Pop", "Blues", "Folk", "Soul", "Metal", "Disco"};
    // Picked by i % 5, so of 20,000 files 12,000 get type 10 and 4,000 each get types 11 and 12.
    const int types[] = {10, 10, 10, 11, 12};
    auto start = Clock::now();
    // One transaction around the whole loop; otherwise SQLite would commit the inserts one by one,
    // which is far slower.
    db->BeginTransaction();
    for (int i = 0; i < count; ++i) {
        tsm::test::GeneratedFile spec;
        spec.type = types[i % 5];
        spec.path = "/srv/media/" + std::to_string(i / 500) + "/file" + std::to_string(i) +
                    (spec.type == 10   ? ".mp3"
                     : spec.type == 11 ? ".mkv"
                                       : ".jpg");
        spec.genres = {genres[i % 8]};
        // File 3 gets Blues and then Jazz. When i is a multiple of 12 both picks agree, so file 12
        // lists Folk twice.
        if (i % 3 == 0) spec.genres.push_back(genres[(i / 3) % 8]);
        spec.artists = {"Artist " + std::to_string(i % 400)};
        spec.album = "Album " + std::to_string(i % 1500);
        // Years run from 1960 to 2019 and months from 1 to 12, then both repeat.
        spec.year = 1960 + i % 60;
        spec.month = 1 + i % 12;
        spec.parental = i % 4;
        tsm::test::InsertGenerated(db, spec);
    }
    db->EndTransaction();
    std::printf("library: %d files inserted in %.1f s; %lld criteria rows in %lld dynamic folders\n", count,
                Seconds(start), Count(db->GetConnection(), "SELECT COUNT(*) FROM Criteria"),
                Count(db->GetConnection(),
                      "SELECT COUNT(DISTINCT FolderID) FROM Criteria WHERE FolderID IN (SELECT "
                      "ID FROM Folders WHERE Subtype<>6)"));

    CThreadProcessCriteria criteria(true, nullptr);
    // Relies on the new library having numbered its files from 1 without gaps.
    for (long long id = 1; id <= count; ++id) criteria.AddItem(id, 0);
    // Flushed before the clock restarts, so that queueing stays out of the measured time.
    criteria.FlushItems();
    start = Clock::now();
    // Counts the ProcessFiles calls that return true; the first false ends the loop.
    int evaluated = 0;
    while (criteria.ProcessFiles()) ++evaluated;
    const double seconds = Seconds(start);
    std::printf("criteria: %d files evaluated in %.2f s: %.3f ms a file (target under 2 ms)\n", evaluated, seconds,
                evaluated ? seconds * 1000.0 / evaluated : 0.0);
    std::printf("value folders: %lld, links into dynamic folders: %lld, rows left: %d\n",
                Count(db->GetConnection(), "SELECT COUNT(*) FROM Folders WHERE Subtype=8"),
                Count(db->GetConnection(),
                      "SELECT COUNT(*) FROM FilesToFolders WHERE FolderID IN (SELECT ID FROM Folders WHERE Type=31)"),
                helper->GetCriteriaToProcessCount());
    std::filesystem::remove_all(data);
    // For 20,000 files the whole run must stay under 40 s. With a count of 0 the division gives no
    // finite number, the comparison fails and the result is 1.
    return evaluated == count && seconds * 1000.0 / count < 2.0 ? 0 : 1;
}
