// The file worker's time for one new file, with the steps for what lies beside a
// media file: a 5-second MKV with its .nfo, an English .srt of 30 cues and a .jpg
// cover beside it, and a JPEG photo. Each run adds the file to the library as a
// walk does (the add is timed apart), starts its worker as the file queue's pass
// does, and waits until the worker has ended its row; for the video also until
// the subtitle conversion thread has stored the subtitle. The file is then
// removed from the library, so that the next run does all of the work again.
// Prints median and worst milliseconds per kind, and what every run stored.
//
// Usage: bench_process_file [--runs N]   (default 20)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Companions/FileCompanionSteps.h"
#include "core/Library/Intake/ThreadProcessFile.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "platform/runtime/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVideo = 11, kPhoto = 12;
// The statuses the file queue gives a claimed row of each kind.
constexpr int kStatusVideo = 2, kStatusPhoto = 4;
constexpr int kLimitMs = 30000;
const char kTitle[] = "The Lighthouse Keeper";

double Milliseconds(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

long long Number(sqlite3* db, const std::string& sql) {
    tsm::db::Statement statement(db, sql.c_str());
    return statement.StepRow() ? statement.Int64(0) : -1;
}

std::string Text(sqlite3* db, const std::string& sql) {
    tsm::db::Statement statement(db, sql.c_str());
    return statement.StepRow() ? statement.Text(0) : std::string();
}

// Polls every millisecond; false when the condition did not hold within the limit.
template <typename Condition>
bool WaitFor(Condition condition) {
    for (const auto start = Clock::now(); Milliseconds(start) < kLimitMs;
         std::this_thread::sleep_for(std::chrono::milliseconds(1)))
        if (condition()) return true;
    return false;
}

// Claims the waiting row and starts its worker, as the file queue's pass does.
bool StartWorker(CThreadProcessFiles& files, int status) {
    CDBHelper* helper = CDBHelper::GetDB(true);
    std::unique_ptr<CDBItemToProcess> item;
    helper->GetNextFileToProcess(item, 1);
    if (!item) return false;
    helper->SetFileProcessed(item->ItemID, "", 0, status);
    auto* worker =
        new CThreadProcessFile(true, item->ItemID, status, &files, item->IsMaintain, item->Settings, nullptr, nullptr);
    if (worker->Start() == 0) return true;
    delete worker;
    return false;
}

std::string LongSrt() {
    std::string text;
    char cue[128];
    for (int n = 1; n <= 30; ++n) {
        std::snprintf(cue, sizeof cue,
                      "%d\n00:00:%02d,000 --> 00:00:%02d,900\nThe keeper climbs the stairs, step %d\n\n", n, n, n, n);
        text += cue;
    }
    return text;
}

struct Figures {
    std::vector<double> add, worker, all;
    int titles = 0, subtitles = 0, thumbnails = 0, failed = 0;
};

void Print(const char* what, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::printf("  %-34s median %7.1f ms, worst %7.1f ms\n", what, ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    tsm::log::LogManager::Instance().Reset();
    tsm::log::LogManager::Instance().Configure("plist:.level=OFF;");

    // clang-format off
    const std::string video = tsm::test::MediaFixture("bench-process.mkv", {
        "-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=5", "-f", "lavfi", "-i", "sine=frequency=440:d=5",
        "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"});
    const std::string cover = tsm::test::MediaFixture("bench-process-cover.jpg", {
        "-f", "lavfi", "-i", "color=darkblue:s=300x300", "-frames:v", "1"});
    const std::string photo = tsm::test::MediaFixture("bench-process-photo.jpg", {
        "-f", "lavfi", "-i", "testsrc=s=1600x1200", "-frames:v", "1"});
    // clang-format on
    if (video.empty() || cover.empty() || photo.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 2;
    }

    char name[] = "/tmp/tsm-bench-process-XXXXXX";
    const std::string data = std::string(::mkdtemp(name)) + "/";
    ::setenv("TESMARIN_DATA_DIR", data.c_str(), 1);
    CDBBase::s_PathToDBs = data;
    CImageHelper::InitialiseLibrary();
    CFFmpegHelper::SetPathToTranscoders("/usr/bin/");

    const std::string media = data + "media/";
    std::filesystem::create_directories(media + "films");
    std::filesystem::create_directories(media + "photos");
    const std::string film = media + "films/Lighthouse.mkv", picture = media + "photos/harbour.jpg";
    std::filesystem::copy_file(video, film);
    std::filesystem::copy_file(cover, media + "films/Lighthouse.jpg");
    std::filesystem::copy_file(photo, picture);
    std::ofstream(media + "films/Lighthouse.nfo")
        << "<movie><title>" << kTitle << "</title><year>2019</year><genre>Drama</genre><genre>Mystery</genre>"
        << "<plot>A keeper and his lamp.</plot><director>A. Director</director></movie>\n";
    const std::string srt = LongSrt();
    std::ofstream(media + "films/Lighthouse.en.srt") << srt;

    CDB* db = CDB::GetDB(true);
    CDBHelper::GetDB(true);
    sqlite3* library = db->GetConnection();
    const long long folderID = db->InsertFolder(32, 2, 0, 19, true, "Media", "", 4, 0, 0, media);
    CFileCompanionSteps companions(true);
    // Not started: the bench starts each worker itself, so no pass pause is timed.
    auto queue = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
    CThreadProcessFiles& files = *queue;
    files.SetIntakeSteps(&companions);
    CDBUpdateFolderSettings settings;
    settings.Setting5 = true;  // the cover beside the video is its thumbnail

    std::printf(
        "%d runs; video %s (%lld bytes) with .nfo, .en.srt (%zu bytes, 30 cues) and .jpg cover; photo %s "
        "(%lld bytes)\n",
        runs, film.c_str(), static_cast<long long>(std::filesystem::file_size(film)), srt.size(), picture.c_str(),
        static_cast<long long>(std::filesystem::file_size(picture)));

    Figures figures[2];
    std::string lastTitle;
    long long subtitleBytes = 0, coverThumbnailID = 0, photoThumbnailID = 0;
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            const bool isVideo = k == 0;
            Figures& f = figures[k];
            const std::string& path = isVideo ? film : picture;
            int type = 0;
            long long duration = 0;
            const auto added = Clock::now();
            const long long id = db->AddFile(path, folderID, &files, nullptr, type, duration, settings);
            files.FlushPending();
            f.add.push_back(Milliseconds(added));
            const std::string file = std::to_string(id);

            const auto started = Clock::now();
            const bool done = id > 0 && type == (isVideo ? kVideo : kPhoto) &&
                              StartWorker(files, isVideo ? kStatusVideo : kStatusPhoto) && WaitFor([&] {
                                  return files.GetFileThreadCount() == 0 &&
                                         Number(CDBHelper::GetDB(true)->GetConnection(),
                                                "SELECT COUNT(*) FROM ItemsToProcess WHERE ItemID=" + file) == 0;
                              });
            f.worker.push_back(Milliseconds(started));
            const bool stored = done && (!isVideo || WaitFor([&] {
                                    return Number(library, "SELECT COUNT(*) FROM Subtitles WHERE FileID=" + file) > 0;
                                }));
            f.all.push_back(Milliseconds(started));
            if (!done || !stored) ++f.failed;

            const long long thumbnailID = Number(library, "SELECT ThumbnailID FROM Files WHERE ID=" + file);
            if (thumbnailID > 0) ++f.thumbnails;
            if (isVideo) {
                lastTitle = Text(library, "SELECT Title FROM Files WHERE ID=" + file);
                if (lastTitle == kTitle) ++f.titles;
                subtitleBytes = Number(library, "SELECT LENGTH(SubtitleData) FROM Subtitles WHERE FileID=" + file +
                                                    " AND SubtitleLanguage='eng'");
                if (subtitleBytes >= 1024) ++f.subtitles;
                coverThumbnailID = thumbnailID;
            } else {
                photoThumbnailID = thumbnailID;
            }
            // Gone from the library: the next run adds a new file and does all of it again.
            if (run + 1 < runs) db->DeleteFileFromDB(id);
        }
    }

    // The video's stored thumbnail is the cover's, not a frame of the video.
    CThumbnailBytes fromCover;
    bool isCover = false;
    if (companions.GetThumbnailExternal(film, kVideo, fromCover) && coverThumbnailID > 0) {
        tsm::db::Statement same(library, "SELECT Data=?2 FROM Thumbnails WHERE ID=?1");
        same.BindInt64(1, coverThumbnailID).BindBlob(2, fromCover.data.get(), static_cast<int>(fromCover.length));
        isCover = same.StepRow() && same.Bool(0);
    }
    const long long photoThumbnailBytes =
        Number(library, "SELECT LENGTH(Data) FROM Thumbnails WHERE ID=" + std::to_string(photoThumbnailID));

    std::printf("video with .nfo, subtitles and cover (%d runs, %d failed):\n", runs, figures[0].failed);
    Print("add (the walk's analysis)", figures[0].add);
    Print("worker, row ended", figures[0].worker);
    Print("worker + subtitle stored", figures[0].all);
    std::printf(
        "  stored: title \"%s\" from the .nfo in %d runs; English subtitle (%lld bytes) in %d runs; thumbnail "
        "in %d runs, the cover's: %s\n",
        lastTitle.c_str(), figures[0].titles, subtitleBytes, figures[0].subtitles, figures[0].thumbnails,
        isCover ? "yes" : "no");
    std::printf("photo (%d runs, %d failed):\n", runs, figures[1].failed);
    Print("add (the walk's analysis)", figures[1].add);
    Print("worker, row ended", figures[1].worker);
    std::printf("  stored: thumbnail (%lld bytes) in %d runs\n", photoThumbnailBytes, figures[1].thumbnails);

    // The conversion thread stores the subtitle, then leaves the search's waiting list.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    queue.reset();
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
    std::filesystem::remove_all(data);
    CImageHelper::DeInitialiseLibrary();
    const bool complete = figures[0].failed == 0 && figures[1].failed == 0 && figures[0].titles == runs &&
                          figures[0].subtitles == runs && figures[0].thumbnails == runs && isCover &&
                          figures[1].thumbnails == runs;
    return complete ? 0 : 1;
}
