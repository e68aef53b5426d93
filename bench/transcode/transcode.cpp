// How long a renderer waits for the first byte of a rendition: the request
// (GetFilePath with start, which starts the encoder through the transcoders and
// waits for the renderer's minimum) and then the first successful Read of the
// stream over the growing file. Two cases of a 10-second 1080p H.264 + AAC MP4:
// its remux into MPEG-TS (target 1.5 s) and its encode to 720p H.264 with the
// shipped preset (target 3 s). Each run starts without a rendition; the encoder
// is stopped once the first byte is read. Prints the median and the worst of N runs.
//
// `--paths [calls]`: what a Browse page pays per transcoded resource for the
// rendition's path when its size trick looks for an existing copy, in
// microseconds per call (no transcode runs).

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFileQueue.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Library/Streaming/DBGrowingBufferStream.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBStreaming.h"
#include "core/Transcoder/ThreadTranscoders.h"
#include "core/Transcoder/Transcoder.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/Log.h"
#include "transcode/BenchDevices.h"

namespace {

class NoQueues : public CDBFileQueue, public CDBCriteriaQueue {
public:
    void AddFolder(long long, const std::string&, int, long long, int) override {}
    void AddItem(long long, const std::string&, int, int, long long, bool, const CDBUpdateFolderSettings&) override {}
    void AddItem(long long, int) override {}
};

double FirstByteSeconds(CDevices& devices, CThreadTranscoders& transcoders, CDBItemFile& file,
                        const std::string& definition, std::string& command, double& requestSeconds) {
    CDBDevice device;
    device.ID = definition == "0" ? 1 : 2;
    device.DeviceDefinition = definition;
    device.SetDefinition(devices.GetDeviceDefinition(definition));
    CDBForcedFile settings;
    settings.QueueTranscode = false;
    CDevicesFormatChoice choice;
    CDevicesFormat* format = devices.FindTranscodingFormatVideo(device, file, choice, settings, false, true, false);
    command = format ? (choice.Video.Copy ? "video copied" : "video encoded") : "no format";

    // The renderer's Streaming row, as the request handler makes it.
    CDBHelper* helper = CDBHelper::GetDB(true);
    CDBStreaming streaming;
    streaming.FileID = file.ID;
    streaming.DeviceID = device.ID;
    streaming.FileType = 11;
    const long long streamingID = helper->AddStreaming(streaming);

    const auto start = std::chrono::steady_clock::now();
    CTranscoder transcoder(true, &transcoders);
    const std::string path = transcoder.GetFilePath(file, 41, device, devices, format, choice, true, settings);
    requestSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double seconds = -1;
    {
        CDBGrowingBufferStream stream(path, 41, streamingID);
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            std::size_t got = 0;
            const int result = stream.Read(buffer.data(), buffer.size(), got);
            if (got > 0) {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                break;
            }
            if (result != tsm::kResultSuccess) break;
        }
    }
    // The next run starts without a rendition and without a stored format.
    helper = CDBHelper::GetDB(true);
    helper->DeleteStreaming(streamingID);
    transcoders.StopTranscoding(helper->GetTranscodingID(path));
    for (int i = 0; i < 500 && transcoders.GetTranscoderThreadCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::unlink(path.c_str());
    CDB::GetDB(true)->DeleteForcedFiles(file.ID, device.ID, false);
    return seconds;
}

// Microseconds per call of `path` over `calls` calls, the best of three rounds.
template <typename PathOf>
double MicrosecondsPerPath(int calls, PathOf path) {
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            if (path().empty()) return -1;
        const double each =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls;
        best = round == 0 ? each : std::min(best, each);
    }
    return best;
}

// The listing's look-up of a transcoded copy, as the resource of a Browse page makes it.
void MeasurePaths(CDevices& devices, CDBItemFile& file, int calls) {
    CDBDevice device;
    device.ID = 2;
    device.DeviceDefinition = "hd720";
    device.SetDefinition(devices.GetDeviceDefinition("hd720"));
    CDBForcedFile settings;
    CDevicesFormatChoice choice;
    const CDevicesFormat* format =
        devices.FindTranscodingFormatVideo(device, file, choice, settings, false, true, false);
    CTranscoder transcoder(true, nullptr);
    const double full = MicrosecondsPerPath(
        calls, [&] { return transcoder.GetFilePath(file, 41, device, devices, format, choice, false, settings); });
    const double listing =
        MicrosecondsPerPath(calls, [&] { return transcoder.GetListingPath(file, 41, device, format, choice); });
    std::printf("rendition path without start (GetFilePath): %.2f us per call\n", full);
    std::printf("rendition path for a listing (GetListingPath): %.2f us per call (%d calls, best of 3 rounds)\n",
                listing, calls);
}

}  // namespace

int main(int argc, char** argv) {
    const bool paths = argc > 1 && std::string(argv[1]) == "--paths";
    if (paths) {
        --argc;
        ++argv;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    tsm::log::LogManager::Instance().GetLogger("TSMM")->SetLevel(tsm::log::SEVERE);
    tsm::log::LogManager::Instance().GetLogger("Transcoder")->SetLevel(tsm::log::SEVERE);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tsm-bench-transcode-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("TESMARIN_DATA_DIR", folder.c_str(), 1);
    CDBBase::s_PathToDBs = folder.string() + "/";

    const std::string source = tsm::test::FullHdClipFixture();
    if (source.empty()) {
        std::fprintf(stderr, "no source clip\n");
        return 1;
    }
    CDB* db = CDB::GetDB(true);
    CDBConfig* config = CDBConfig::GetDB(true, false);
    config->SetPathToTranscoding((folder / "Transcoding").string() + "/");
    config->SetPathToTranscoders("/usr/bin/");
    const std::string copy = (folder / "film.mp4").string();
    std::filesystem::copy_file(source, copy);
    NoQueues queues;
    int type = 0;
    long long duration = 0;
    const long long id = db->AddFile(copy, 0, &queues, &queues, type, duration, CDBUpdateFolderSettings());
    std::unique_ptr<CDBItemFile> file;
    if (id <= 0 || !db->GetItemFile(id, file) || !file) {
        std::fprintf(stderr, "the clip did not enter the library\n");
        return 1;
    }
    const std::string devicesFile = (folder / "BenchDevices.tsmx").string();
    std::ofstream(devicesFile) << BenchDevices(TSM_SOURCE_DIR_DEFAULT);
    CDevices devices(true, devicesFile);
    if (!devices.IsLoaded()) return 1;
    if (paths) {
        MeasurePaths(devices, *file, argc > 1 ? runs : 20000);
        CDB::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
        std::filesystem::remove_all(folder);
        return 0;
    }
    auto transcoders = std::make_shared<CThreadTranscoders>(true, &devices);
    CTranscodeStarter::Set(transcoders);

    struct Case {
        const char* name;
        const char* definition;
        double target;
    } cases[] = {{"remux 1080p H.264 into MPEG-TS", "0", 1.5}, {"1080p H.264 to 720p H.264", "hd720", 3.0}};
    for (const Case& c : cases) {
        std::vector<double> times, requests;
        std::string how;
        for (int i = 0; i < runs; ++i) {
            double request = 0;
            times.push_back(FirstByteSeconds(devices, *transcoders, *file, c.definition, how, request));
            requests.push_back(request);
        }
        std::sort(times.begin(), times.end());
        std::sort(requests.begin(), requests.end());
        std::printf(
            "%-32s %-14s first byte: median %.2f s, worst %.2f s; the request alone: median %.2f s (target <= "
            "%.1f s, %d runs)\n",
            c.name, how.c_str(), times[times.size() / 2], times.back(), requests[requests.size() / 2], c.target, runs);
    }
    CTranscodeStarter::Set(nullptr);
    transcoders->StopTranscoderThreads();
    transcoders.reset();
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    std::filesystem::remove_all(folder);
    return 0;
}
