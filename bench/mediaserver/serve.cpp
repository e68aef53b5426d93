// A 1 GiB native video file through the resource dispatcher on loopback: the
// rate of one connection reading it whole, and the time to the first byte of a
// range near its end. Run as root: the process moves into a network namespace of
// its own, so nothing leaves it. The file is an ffmpeg clip made sparse up to
// 1 GiB; the library row is the one a scan writes for it.
//
// Targets: at least 1.9 GB/s on one connection; a first byte within 2 ms.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Records/DBQueueRecords.h"
#include "core/Devices/Devices.h"
#include "mediaserver/MediaServerDevices.h"
#include "mediaserver/MediaServerHost.h"
#include "platform/upnp/UpnpEngine.h"

namespace {

constexpr long long kSize = 1LL << 30;
constexpr int kPort = 53380;

class BenchHost : public CMediaServerHost {
public:
    explicit BenchHost(const std::string& devices) : m_Devices(std::make_unique<CDevices>(true, devices)) {}
    CDevices* GetDevices() override { return m_Devices.get(); }
    CThreadTranscoders* GetThreadTranscoders() override { return nullptr; }
    void TriggerMutex(uint32_t) override {}

private:
    std::unique_ptr<CDevices> m_Devices;
};

bool Run(const std::vector<std::string>& argv, std::string* output = nullptr) {
    return tsm::test::RunProgram(argv, output, 120000);
}

// curl's own figures for one transfer: "<speed bytes/s> <first byte s> <bytes>".
bool Fetch(const std::string& url, const std::vector<std::string>& extra, double& speed, double& firstByte,
           long long& bytes) {
    std::vector<std::string> argv{"/usr/bin/curl", "-s", "-o",
                                  "/dev/null",     "-w", "%{speed_download} %{time_starttransfer} %{size_download}"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(url);
    std::string output;
    if (!Run(argv, &output)) return false;
    return std::sscanf(output.c_str(), "%lf %lf %lld", &speed, &firstByte, &bytes) == 3;
}

}  // namespace

int main() {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0 || !Run({"/usr/sbin/ip", "link", "set", "lo", "up"})) {
        std::fprintf(stderr, "bench_serve needs root for its private network namespace\n");
        return 1;
    }
    char pattern[] = "/tmp/tsmbench-serve-XXXXXX";
    const std::string folder = std::string(mkdtemp(pattern)) + "/";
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

    BenchHost host(std::string(TSM_SOURCE_DIR_DEFAULT) + "/data/TesmarinDevices.tsmx");
    CMediaServerDevices devices(host);
    tsm::upnp::UpnpEngine engine;
    if (!devices.CreateDevices(engine, "Tesmarin Media", kPort, {"127.0.0.1"}) || engine.Start() != 0) return 1;
    const std::string url = "http://127.0.0.1:" + std::to_string(kPort) + "/0I" + std::to_string(file) + "I11";

    double speed = 0, first = 0;
    long long bytes = 0;
    Fetch(url, {"-H", "Range: bytes=0-0"}, speed, first, bytes);  // the renderer's row exists from here on
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        if (!Fetch(url, {}, speed, first, bytes) || bytes != kSize) {
            std::fprintf(stderr, "whole file: %lld bytes\n", bytes);
            return 1;
        }
        best = std::max(best, speed);
        std::printf("whole file, run %d: %.2f GB/s\n", run + 1, speed / 1e9);
    }
    std::vector<double> firsts;
    for (int run = 0; run < 20; ++run) {
        if (!Fetch(url, {"-H", "Range: bytes=" + std::to_string(kSize - 65536) + "-"}, speed, first, bytes) ||
            bytes != 65536)
            return 1;
        firsts.push_back(first * 1000);
    }
    std::sort(firsts.begin(), firsts.end());
    std::printf("one connection, best of 3: %.2f GB/s (target >= 1.9)\n", best / 1e9);
    std::printf("first byte of a range 64 KiB before the end: median %.3f ms, worst %.3f ms (target <= 2)\n",
                firsts[firsts.size() / 2], firsts.back());

    engine.Stop();
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
    std::filesystem::remove_all(folder);
    return 0;
}
