// Import of a 10,000-entry playlist whose files the library already holds: a
// first import links every one, then an update of the same playlist confirms
// them. Prints both times; the target is under 2 s an import.
//
// Usage: bench_playlist [--entries N]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../tests/core/Library/Criteria/CriteriaTestSupport.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Intake/ThreadExternalPlaylist.h"
#include "platform/runtime/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

// One loop inserts the files and writes the playlist together, so each entry names a path the
// library has just been given. Two imports of that playlist into the same folder are then timed
// separately. Main returns 0 when both stay under the target and the folder ends with exactly one
// link per entry.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
    int count = 10000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--entries")) count = std::atoi(argv[i + 1]);
    tsm::log::LogManager::Instance().Reset();
    tsm::log::LogManager::Instance().Configure("plist:.level=OFF;");
    char name[] = "/tmp/tsm-bench-playlist-XXXXXX";
    const std::string data = std::string(::mkdtemp(name)) + "/";
    ::setenv("TESMARIN_DATA_DIR", data.c_str(), 1);
    // Has to come before GetDB, which opens the databases.
    CDBBase::s_PathToDBs = data;

    CDB* db = CDB::GetDB(true);
    CDBHelper::GetDB(true);
    const std::string playlist = data + "big.m3u";
    {
        // The stream lives in its own block, so it is flushed and closed before an import reads
        // the playlist.
        std::ofstream out(playlist);
        out << "#EXTM3U\n";
        db->BeginTransaction();
        for (int i = 0; i < count; ++i) {
            tsm::test::GeneratedFile spec;
            // Puts 200 tracks in a directory: i = 250 gives /srv/music/1/track250.mp3.
            spec.path = "/srv/music/" + std::to_string(i / 200) + "/track" + std::to_string(i) + ".mp3";
            tsm::test::InsertGenerated(db, spec);
            out << "#EXTINF:180,Track " << i << "\n" << spec.path << "\n";
        }
        db->EndTransaction();
    }
    // Both passes use this folder ID, so the second finds the links of the first.
    const long long folder = db->InsertFolder(33, 2, 0, 200, true, "big.m3u", "", 1, 0, 0, playlist);

    double seconds[2];
    for (int pass = 0; pass < 2; ++pass) {
        // Started before the import object is built, so its construction is timed too.
        const auto start = Clock::now();
        // Only the pass == 1 argument differs between the passes; it makes the second one an
        // update.
        CThreadExternalPlaylist import(playlist, folder, true, nullptr, nullptr, nullptr, nullptr, pass == 1,
                                       CDBUpdateFolderSettings(), 65001);
        import.Import();
        seconds[pass] = Seconds(start);
    }
    // Counted after both passes, so a link the update added again would raise the total above
    // count and fail the run.
    tsm::db::Statement links(db->GetConnection(), "SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=?1");
    // COUNT yields one row, and the statement stays on it because the value is read again for the
    // exit code.
    links.BindInt64(1, folder).StepRow();
    std::printf("playlist of %d known files: first import %.2f s, update %.2f s (target under 2 s); %lld links\n",
                count, seconds[0], seconds[1], links.Int64(0));
    std::filesystem::remove_all(data);
    return seconds[0] < 2.0 && seconds[1] < 2.0 && links.Int64(0) == count ? 0 : 1;
}
