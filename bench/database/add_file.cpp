// Adding files to the library through CDB::AddFile with the media analysis stood
// in for (what is left is the database's part: the path check, the stat, the
// insert with streams, metadata values and links, the folder link), and looking
// files up by path in libraries of 1k to 100k files.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Log.h"

namespace {

class Library {
public:
    Library() {
        char pattern[] = "/tmp/tsmbench-XXXXXX";
        m_Folder = std::string(mkdtemp(pattern)) + "/";
        ::setenv("TESMARIN_DATA_DIR", m_Folder.c_str(), 1);
        // Lines are formatted as in a running program, but written nowhere.
        tsm::log::LogManager::Instance().Reset();
        CDBBase::s_PathToDBs = m_Folder;
        db = CDB::GetDB(true);
        // What the analysis of a tagged music or video file gives: streams and a
        // few values out of a library-sized spread.
        CDB::SetFileAnalysis([](CDB&, const std::string& path, int kind, bool, CDBItemFile* file) {
            const size_t number = std::hash<std::string>()(path);
            file->Type = kind;
            file->Duration = 180000000;
            file->Container = kind == 11 ? "matroska" : "mp3";
            file->Album = "Album " + std::to_string(number % 1000);
            for (const auto& [list, value] : {std::pair{&file->Artists, "Artist " + std::to_string(number % 2000)},
                                              std::pair{&file->Genres, "Genre " + std::to_string(number % 40)}}) {
                list->push_back(std::make_unique<CDBMetadata>());
                list->back()->Data = value;
            }
            for (int type : {kind, 10}) {
                auto stream = std::make_unique<CDBStream>();
                stream->Type = type;
                stream->Codec = "codec";
                (type == 10 ? file->AudioStreams : file->VideoStreams).push_back(std::move(stream));
            }
            return true;
        });
        folderID = db->InsertFolder(32, db->GetFolderIDBySubtype(1), 1, 19, true, "Bench", "", 4, 0, 0, m_Folder);
    }
    ~Library() {
        CDB::SetFileAnalysis(nullptr);
        CDB::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
        std::filesystem::remove_all(m_Folder);
    }
    // Empty media files on disk (the add reads their size).
    std::vector<std::string> MakeFiles(int count, const std::string& prefix) {
        std::vector<std::string> paths;
        std::filesystem::create_directories(m_Folder + "media");
        for (int i = 0; i < count; ++i) {
            paths.push_back(m_Folder + "media/" + prefix + std::to_string(i) + (i % 2 ? ".mkv" : ".mp3"));
            std::ofstream(paths.back()) << "x";
        }
        return paths;
    }
    // Rows only, quickly, for the lookups.
    void Fill(int count) {
        db->BeginTransaction();
        for (int i = 0; i < count; ++i) {
            CDBItemFile file;
            file.Type = 10;
            file.Container = "mp3";
            file.Extension = "mp3";
            file.Album = "Album " + std::to_string(i % 1000);
            file.Path = "/srv/music/artist " + std::to_string(i % 500) + "/track " + std::to_string(i) + ".mp3";
            db->AddFile(&file, 0);
        }
        db->EndTransaction();
    }

    CDB* db;
    long long folderID = 0;

private:
    std::string m_Folder;
};

void BM_AddFile(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_unique<Library>();
        const std::vector<std::string> paths = library->MakeFiles(count, "f");
        state.ResumeTiming();
        for (const std::string& path : paths) {
            int type = 0;
            long long duration = 0;
            benchmark::DoNotOptimize(library->db->AddFile(path, library->folderID, nullptr, nullptr, type, duration,
                                                          CDBUpdateFolderSettings()));
        }
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddFile)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GetFileID(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Library library;
    library.Fill(count);
    std::mt19937 random(7);
    long long found = 0;
    for (auto _ : state) {
        const int i = static_cast<int>(random() % count);
        found += library.db->GetFileID("/srv/music/artist " + std::to_string(i % 500) + "/track " + std::to_string(i) +
                                       ".mp3") > 0;
    }
    if (found != state.iterations()) state.SkipWithError("a path was not found");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFileID)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
