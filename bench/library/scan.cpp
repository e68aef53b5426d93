// A scan of a whole corpus (bench/library/make_corpus.py) into an empty library,
// the corpus being a live folder, as the server program runs it: the file queue,
// the folder progress queue, the signal watcher and one live folder. Prints when
// every item was listed (stored in the library), when the walk ended and when
// every item was analysed, when the companion files' subtitles were stored too
// (with the counts of what the companion steps stored), then how long a restart
// takes to its first listing.
//
// Usage: bench_scan <corpus folder> [--pause-ms N] [--starts N] [--videos N] [--in-process] [--limit-s N]
//                   [--keep <folder>]
//   --pause-ms, --starts, --videos  written to TesmarinMedia.conf as FileQueuePauseMs,
//               FileQueueStartsPerPass and FileQueueVideosAtOnce (without them: the
//               program's 50 ms, 1 and 0, a video alone)
//   --in-process  FFmpegInProcess=1: thumbnails and subtitles through the loaded libraries
//   --limit-s   give up waiting for the analysis after that long (default 3600)
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Companions/FileCompanionSteps.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadProcessFolders.h"
#include "core/Library/Intake/ThreadWatchFoldersLiveFolder.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "platform/runtime/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

// The load average over the last minute, as /proc/loadavg gives it.
double LoadAverage() {
    double load = -1;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = -1;
        std::fclose(file);
    }
    return load;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

long long Count(sqlite3* db, const char* sql) {
    tsm::db::Statement statement(db, sql);
    return statement.StepRow() ? statement.Int64(0) : -1;
}

// A picture named as a video beside it is that video's cover, which a walk leaves out.
bool IsCover(const std::filesystem::path& picture) {
    const std::string& videos = CDBFuncs::s_VideoExtensions;
    for (size_t start = 0, end; (end = videos.find(';', start)) != std::string::npos; start = end + 1) {
        std::filesystem::path video = picture;
        if (std::filesystem::exists(video.replace_extension(videos.substr(start, end - start)))) return true;
    }
    return false;
}

// The media items of the corpus, and the videos' metadata files and subtitle files.
struct Corpus {
    long long items = 0, metadataFiles = 0, subtitleFiles = 0;
};

Corpus CountCorpus(const std::string& folder) {
    Corpus corpus;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            const std::string extension = entry.path().extension().string();
            if (CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_VideoExtensions) ||
                CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_AudioExtensions) ||
                (CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_ImageExtensions) && !IsCover(entry.path())))
                ++corpus.items;
            if (extension == ".nfo") ++corpus.metadataFiles;
            if (extension == ".srt") ++corpus.subtitleFiles;
        }
    return corpus;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s <corpus folder> [--pause-ms N] [--starts N] [--videos N] [--in-process] [--limit-s N] "
                     "[--keep <folder>]\n",
                     argv[0]);
        return 2;
    }
    const std::string corpus = std::filesystem::absolute(argv[1]).string();
    int pauseMs = 50, starts = 1, videos = 0, limitS = 3600;
    bool inProcess = false;
    std::string keep;
    for (int i = 2; i < argc; i += 2) {
        if (!std::strcmp(argv[i], "--in-process")) {
            inProcess = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) break;
        if (!std::strcmp(argv[i], "--pause-ms")) pauseMs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--limit-s")) limitS = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--starts")) starts = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--videos")) videos = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--keep")) keep = argv[i + 1];
    }
    tsm::log::LogManager::Instance().Reset();
    // The figures, not the log: the steps of later parts (thumbnails) are missing here and say so per file.
    tsm::log::LogManager::Instance().Configure("plist:.level=OFF;");
    char name[] = "/tmp/tsm-bench-scan-XXXXXX";
    const std::string data = keep.empty() ? std::string(::mkdtemp(name)) + "/" : keep + "/";
    std::filesystem::create_directories(data);
    ::setenv("TESMARIN_DATA_DIR", data.c_str(), 1);
    CDBBase::s_PathToDBs = data;
    CImageHelper::InitialiseLibrary();
    {
        std::FILE* conf = std::fopen((data + "TesmarinMedia.conf").c_str(), "w");
        std::fprintf(conf,
                     "FileQueuePauseMs=%d\nFileQueueStartsPerPass=%d\nFileQueueVideosAtOnce=%d\nFFmpegInProcess=%d\n",
                     pauseMs, starts, videos, inProcess ? 1 : 0);
        std::fclose(conf);
    }

    const Corpus counted = CountCorpus(corpus);
    const long long expected = counted.items;
    std::printf(
        "corpus: %s, %lld items, %lld metadata files, %lld subtitle files; pause per pass %d ms, up to %d "
        "starts per pass, %s, %s\n",
        corpus.c_str(), expected, counted.metadataFiles, counted.subtitleFiles, pauseMs, starts,
        videos > 0 ? ("up to " + std::to_string(videos) + " videos at once").c_str() : "a video alone",
        inProcess ? "thumbnails and subtitles in process" : "thumbnails and subtitles by the ffmpeg program");

    CDB* db = CDB::GetDB(true);
    CDBHelper* helper = CDBHelper::GetDB(true);
    const std::string extensions =
        CDBFuncs::s_VideoExtensions + CDBFuncs::s_AudioExtensions + CDBFuncs::s_ImageExtensions;
    const long long folderID = db->InsertFolder(32, 2, 0, 19, true, "Corpus", "", 4, 0, 0, corpus);
    {
        tsm::db::Statement update(db->GetConnection(),
                                  "UPDATE Folders SET FileExtensions=?2, UpdateType=4 WHERE ID=?1");
        update.BindInt64(1, folderID).BindText(2, extensions).Step();
    }

    const auto start = Clock::now();
    auto watcher = std::make_unique<CThreadWatchMutex>(true, nullptr, nullptr, nullptr, nullptr);
    watcher->Start();
    // Metadata files, subtitles and covers beside the media files, as the server reads them.
    CFileCompanionSteps companions(true);
    auto files = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
    files->SetIntakeSteps(&companions);
    files->Start();
    auto folders = std::make_unique<CThreadProcessFolders>(true, nullptr, watcher.get());
    folders->Start();
    auto* live = new CThreadWatchFoldersLiveFolder(true, folderID, files.get(), folders.get(), nullptr, watcher.get());
    live->Start();

    double listed = -1, walked = -1, analysed = -1, withCompanions = -1;
    long long lastFiles = -1;
    for (auto report = Clock::now(); Seconds(start) < limitS;
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        const long long stored = Count(db->GetConnection(), "SELECT COUNT(*) FROM Files");
        const long long queued = Count(helper->GetConnection(), "SELECT COUNT(*) FROM ItemsToProcess");
        const long long failed = Count(helper->GetConnection(), "SELECT COUNT(*) FROM ItemsToProcess WHERE Status=6");
        if (listed < 0 && stored >= expected) {
            listed = Seconds(start);
            std::printf("all listed (load average %.2f)\n", LoadAverage());
        }
        if (walked < 0 && Seconds(start) > 1 && files->GetFolderThreadCount() == 0) walked = Seconds(start);
        if (analysed < 0 && walked >= 0 && queued == failed) {
            analysed = Seconds(start);
            std::printf("all analysed (%lld failed; load average %.2f)\n", failed, LoadAverage());
        }
        // The subtitle files are converted by threads of their own, which may outlast the queue.
        if (analysed >= 0 &&
            Count(db->GetConnection(), "SELECT COUNT(DISTINCT FileID) FROM Subtitles") >= counted.subtitleFiles) {
            withCompanions = Seconds(start);
            break;
        }
        if (Seconds(report) >= 10 || stored != lastFiles) {
            if (Seconds(report) >= 10) {
                std::printf("%7.1f s: %lld listed, %lld queued\n", Seconds(start), stored, queued);
                std::fflush(stdout);
                report = Clock::now();
            }
            lastFiles = stored;
        }
    }
    std::printf("listed: %.1f s (%lld of %lld)\nwalk ended: %.1f s\nanalysed: %.1f s%s\n", listed,
                Count(db->GetConnection(), "SELECT COUNT(*) FROM Files"), expected, walked, analysed,
                analysed < 0 ? " (not within the limit)" : "");
    // The corpus names each video's metadata file after the video ("clip0001.mkv"); the walk would title it "clip0001".
    std::printf(
        "all analysed with the companion files: %.1f s%s; %lld titles from metadata files, %lld videos with "
        "subtitles, %lld videos with a picture\n",
        withCompanions, withCompanions < 0 ? " (not within the limit)" : "",
        Count(db->GetConnection(), "SELECT COUNT(*) FROM Files WHERE Title GLOB 'clip[0-9]*.m[kp][v4]'"),
        Count(db->GetConnection(), "SELECT COUNT(DISTINCT FileID) FROM Subtitles"),
        Count(db->GetConnection(),
              "SELECT COUNT(*) FROM Files WHERE Path GLOB '*/video/clip*.m[kp][v4]' AND ThumbnailID>0"));
    std::printf("analysis phase: %.1f s; the pause alone makes at least %.1f s of it\n",
                analysed >= 0 && walked >= 0 ? analysed - walked : -1.0, expected * pauseMs / 1000.0 / starts);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS: %.1f MiB; load average %.2f\n", usage.ru_maxrss / 1024.0, LoadAverage());

    live->Stop();
    while (CThreadWatchFoldersLiveFolder::RunningCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    folders.reset();
    files.reset();
    CThreadWatchMutex::TriggerMutex(0);
    watcher.reset();
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);

    // A restart: the databases open and the first listing of the library's root.
    CDBHelper::ForgetFirstOpenForTests();
    const auto restart = Clock::now();
    CDB* again = CDB::GetDB(true);
    CDBHelper::GetDB(true);
    CDBItemFolderList children;
    CDBItemFileList childFiles;
    unsigned total = 0;
    again->GetItemChildren(folderID, children, childFiles, total, 0, 100, nullptr);
    std::printf("restart to first listing: %.3f s (%u children of the corpus folder)\n", Seconds(restart), total);
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
    if (keep.empty()) std::filesystem::remove_all(data);
    CImageHelper::DeInitialiseLibrary();
    return withCompanions >= 0 ? 0 : 1;
}
