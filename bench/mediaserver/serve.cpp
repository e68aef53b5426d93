// A 1 GiB native video file through the resource dispatcher on loopback: the
// rate of one connection reading it whole, and the time to the first byte of a
// range near its end. Run as root: the process moves into a network namespace of
// its own, so nothing leaves it. The file is an ffmpeg clip made sparse up to
// 1 GiB; the library row is the one a scan writes for it.
//
// Targets: at least 1.9 GB/s on one connection; a first byte within 2 ms.
// The log runs at WARNING; `--info` keeps the INFO lines every request writes;
// `--ranges N` makes N range requests and nothing else (for a profile).
//
// `--seek [runs]`: a renderer's time seek ("TimeSeekRange.dlna.org: npt=300-")
// on the transcoded resource of a 10-minute 1080p H.264 + AAC file that has no
// rendition yet: seconds from the request to the first body byte, for the remux
// into MPEG-TS (target 2 s) and once for the encode to 720p, with where the body
// starts (the first video time in it, by ffprobe). Run it on two cores
// (bench/transcode/run-bench.sh does).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>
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
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/ThreadTranscoders.h"
#include "core/Transcoder/TranscodeStarter.h"
#include "mediaserver/MediaServerDevices.h"
#include "mediaserver/MediaServerHost.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/UpnpEngine.h"
#include "transcode/BenchDevices.h"

namespace {

constexpr long long kSize = 1LL << 30;
constexpr int kPort = 53380;

class BenchHost : public CMediaServerHost {
public:
    explicit BenchHost(const std::string& devices) : m_Devices(std::make_unique<CDevices>(true, devices)) {}
    CDevices* GetDevices() override { return m_Devices.get(); }
    CThreadTranscoders* GetThreadTranscoders() override { return m_Transcoders.get(); }
    void TriggerMutex(uint32_t) override {}
    // The transcoders thread that renditions start on.
    void StartTranscoders() {
        m_Transcoders = std::make_shared<CThreadTranscoders>(true, m_Devices.get());
        CTranscodeStarter::Set(m_Transcoders);
    }
    void StopTranscoders() {
        if (!m_Transcoders) return;
        CTranscodeStarter::Set(nullptr);
        m_Transcoders->StopTranscoderThreads();
        m_Transcoders.reset();
    }

private:
    std::unique_ptr<CDevices> m_Devices;
    std::shared_ptr<CThreadTranscoders> m_Transcoders;
};

bool Run(const std::vector<std::string>& argv) { return tsm::test::RunProgram(argv, nullptr, 120000); }

// One request on a new connection from this process: seconds to the first byte
// of the answer, seconds to its end, and the bytes after the header.
struct Exchange {
    double firstByte = 0;
    double firstBody = -1;  // seconds to the first byte after the header, -1 for none
    double total = 0;
    long long body = 0;
    std::string head;
    std::string start;  // the body's first bytes, as many as were asked for
};

// `keep` > 0: the connection closes once that many body bytes are in `start`.
bool Fetch(const std::string& path, const std::string& headers, Exchange& result, size_t keep = 0) {
    result = Exchange();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n";
    const auto start = std::chrono::steady_clock::now();
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    static std::vector<char> buffer(4 << 20);
    std::string head;
    long long received = 0;
    bool first = true;
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0) break;
        if (first) {
            result.firstByte = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            first = false;
        }
        const bool inHead = head.size() < 4096 && head.find("\r\n\r\n") == std::string::npos;
        if (inHead) head.append(buffer.data(), got);
        received += got;
        const size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos || received <= static_cast<long long>(end + 4)) continue;
        if (result.firstBody < 0)
            result.firstBody = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (keep == 0) continue;
        if (inHead)
            result.start = head.substr(end + 4);
        else
            result.start.append(buffer.data(), static_cast<size_t>(got));
        if (result.start.size() >= keep) break;
    }
    result.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    const size_t end = head.find("\r\n\r\n");
    result.body = end == std::string::npos ? 0 : received - static_cast<long long>(end + 4);
    result.head = head.substr(0, end == std::string::npos ? head.size() : end);
    return !first;
}

std::string Header(const std::string& head, const std::string& name) {
    const size_t at = head.find("\r\n" + name + ":");
    if (at == std::string::npos) return "-";
    const size_t from = head.find_first_not_of(' ', at + name.size() + 3);
    return head.substr(from, head.find("\r\n", from) - from);
}

// The first video time in the body's first bytes, as ffprobe reads an MPEG-TS.
std::string FirstVideoTime(const std::string& folder, const std::string& body) {
    const std::string part = folder + "seek-start.ts";
    std::ofstream(part, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
    std::string output;
    tsm::test::RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "packet=pts_time", "-read_intervals", "%+#1", "-of", "csv=p=0", part},
                          &output, 60000);
    std::filesystem::remove(part);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ','))
        output.pop_back();
    return output.empty() ? "?" : output;
}

// A time seek to 300 s on the transcoded resource of `file`, with no rendition
// yet; afterwards the encoder is stopped and its output, row and stored format go.
bool MeasureSeek(BenchHost& host, long long file, const std::string& agent, Exchange& exchange) {
    const std::string resource = "/0I" + std::to_string(file) + "I41";
    const bool fetched =
        Fetch(resource, "User-Agent: " + agent + "\r\nTimeSeekRange.dlna.org: npt=300-\r\n", exchange, 1 << 20);
    CDBHelper* helper = CDBHelper::GetDB(true);
    std::vector<std::unique_ptr<CDBTranscoding>> rows;
    helper->GetTranscodings(rows, false, true);
    for (const auto& row : rows) {
        host.GetThreadTranscoders()->StopTranscoding(row->ID);
        for (int i = 0; i < 500 && host.GetThreadTranscoders()->GetTranscoderThreadCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::filesystem::remove(row->TranscodingPath);
        helper->DeleteTranscoding(row->ID);
    }
    CDB::GetDB(true)->DeleteForcedFilesOfFile(file);
    return fetched && exchange.firstBody >= 0;
}

bool RunSeeks(BenchHost& host, const std::string& folder, int runs) {
    const std::string clip = tsm::test::FullHdClipFixture();
    const std::string film = clip.empty() ? clip
                                          : tsm::test::MediaFixture("bench-transcode-1080p-10min.mp4",
                                                                    {"-stream_loop", "59", "-i", clip, "-c", "copy"});
    CDB* db = CDB::GetDB(true);
    const std::string path = folder + "film.mp4";
    int type = -1;
    long long duration = -1;
    const long long file = film.empty() || !std::filesystem::copy_file(film, path)
                               ? 0
                               : db->AddFile(path, db->GetFolderIDBySubtype(1), nullptr, nullptr, type, duration,
                                             CDBUpdateFolderSettings());
    if (file <= 0) {
        std::fprintf(stderr, "the 10-minute film did not enter the library\n");
        return false;
    }
    CDBConfig* config = CDBConfig::GetDB(true, false);
    config->SetPathToTranscoding(folder + "Transcoding/");
    config->SetPathToTranscoders("/usr/bin/");
    host.StartTranscoders();
    struct Case {
        const char* name;
        const char* agent;
        int runs;
    } cases[] = {{"remux into MPEG-TS", "bench", runs}, {"1080p H.264 to 720p", "bench720", 1}};
    for (const Case& c : cases) {
        // The loopback renderer is found by its address once known: recognised
        // anew by its User-Agent, it gets the case's definition.
        std::unique_ptr<CDBDevice> renderer;
        while (config->GetDeviceByIP("127.0.0.1", renderer) && renderer) {
            config->DeleteDevice(renderer->ID);
            renderer.reset();
        }
        std::vector<double> firsts;
        Exchange exchange;
        for (int run = 0; run < c.runs; ++run) {
            if (!MeasureSeek(host, file, c.agent, exchange)) {
                std::fprintf(stderr, "%s: no body after %.1f s\n%s\n", c.name, exchange.total, exchange.head.c_str());
                break;
            }
            firsts.push_back(exchange.firstBody);
            std::printf(
                "time seek npt=300- (%s), run %d: first body byte %.2f s, header %.2f s (%s, "
                "Content-Length %s); first video time %s s\n",
                c.name, run + 1, exchange.firstBody, exchange.firstByte,
                exchange.head.substr(0, exchange.head.find("\r\n")).c_str(),
                Header(exchange.head, "Content-Length").c_str(), FirstVideoTime(folder, exchange.start).c_str());
        }
        if (firsts.empty()) continue;
        std::sort(firsts.begin(), firsts.end());
        std::printf("time seek npt=300- (%s): first body byte median %.2f s, worst %.2f s (%zu runs)\n", c.name,
                    firsts[firsts.size() / 2], firsts.back(), firsts.size());
    }
    host.StopTranscoders();
    return true;
}

}  // namespace

// One connection reading the whole file, then ranges near its end.
bool RunNative(long long file, int ranges, bool whole) {
    const std::string resource = "/0I" + std::to_string(file) + "I11";
    Exchange exchange;
    Fetch(resource, "Range: bytes=0-0\r\n", exchange);  // the renderer's row exists from here on
    double best = 0;
    for (int run = 0; whole && run < 3; ++run) {
        if (!Fetch(resource, "", exchange) || exchange.body != kSize) {
            std::fprintf(stderr, "whole file: %lld bytes\n", exchange.body);
            return false;
        }
        const double rate = static_cast<double>(kSize) / exchange.total;
        best = std::max(best, rate);
        std::printf("whole file, run %d: %.2f GB/s\n", run + 1, rate / 1e9);
    }
    std::vector<double> firsts, bodies;
    for (int run = 0; run < ranges; ++run) {
        if (!Fetch(resource, "Range: bytes=" + std::to_string(kSize - 65536) + "-\r\n", exchange) ||
            exchange.body != 65536)
            return false;
        firsts.push_back(exchange.firstByte * 1000);
        bodies.push_back(exchange.firstBody * 1000);
    }
    std::sort(firsts.begin(), firsts.end());
    std::sort(bodies.begin(), bodies.end());
    if (whole) std::printf("one connection, best of 3: %.2f GB/s (target >= 1.9)\n", best / 1e9);
    std::printf(
        "first byte of a range 64 KiB before the end: median %.3f ms, worst %.3f ms (target <= 2, %d "
        "requests)\n",
        firsts[firsts.size() / 2], firsts.back(), ranges);
    std::printf("first body byte of that range: median %.3f ms\n", bodies[bodies.size() / 2]);
    return true;
}

int main(int argc, char** argv) {
    bool info = false, seek = false;
    int ranges = 0, seeks = 5;  // ranges only, N of them: for a profile of the request path
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const int value = i + 1 < argc ? std::max(1, std::atoi(argv[i + 1])) : 0;
        if (option == "--info") {
            info = true;
        } else if (option == "--seek") {
            seek = true;
            if (value > 0) seeks = value, ++i;
        } else if (option == "--ranges" && value > 0) {
            ranges = value;
            ++i;
        }
    }
    tsm::log::LogManager::Instance().Root()->SetLevel(info ? tsm::log::INFO : tsm::log::WARNING);
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0 || !Run({"/usr/sbin/ip", "link", "set", "lo", "up"})) {
        std::fprintf(stderr, "bench_serve needs root for its private network namespace\n");
        return 1;
    }
    char pattern[] = "/tmp/tsmbench-serve-XXXXXX";
    const std::string folder = std::string(mkdtemp(pattern)) + "/";
    // The configuration with its renderers lies in the data folder: this run's own.
    ::setenv("TESMARIN_DATA_DIR", folder.c_str(), 1);
    CDBBase::s_PathToDBs = folder;
    CDBConfig::GetDB(true, true);
    CDB* db = CDB::GetDB(true);
    CDBHelper::GetDB(true);

    const std::string clip = tsm::test::MediaFixture(
        "bench-serve.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "2", "-c:v", "mpeg4"});
    const std::string path = folder + "big.mkv";
    if (clip.empty() || !std::filesystem::copy_file(clip, path)) return 1;
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0 || ::ftruncate(fd, kSize) != 0) return 1;
    ::close(fd);
    int type = -1;
    long long duration = -1;
    const long long file =
        db->AddFile(path, db->GetFolderIDBySubtype(1), nullptr, nullptr, type, duration, CDBUpdateFolderSettings());
    if (file <= 0) return 1;

    const std::string devicesFile = folder + "BenchDevices.tsmx";
    std::ofstream(devicesFile) << BenchDevices(TSM_SOURCE_DIR_DEFAULT);
    BenchHost host(seek ? devicesFile : std::string(TSM_SOURCE_DIR_DEFAULT) + "/data/TesmarinDevices.tsmx");
    CMediaServerDevices devices(host);
    tsm::upnp::UpnpEngine engine;
    if (!devices.CreateDevices(engine, "Tesmarin Media", kPort, {"127.0.0.1"}) || engine.Start() != 0) return 1;

    const bool done = seek ? RunSeeks(host, folder, seeks) : RunNative(file, ranges > 0 ? ranges : 50, ranges == 0);
    engine.Stop();
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
    std::filesystem::remove_all(folder);
    return done ? 0 : 1;
}
