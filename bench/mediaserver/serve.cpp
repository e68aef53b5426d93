// A 1 GiB native video file through the resource dispatcher on loopback: the
// rate of one connection reading it whole, and the time to the first byte of a
// range near its end. Run as root: the process moves into a network namespace of
// its own, so nothing leaves it. The file is an ffmpeg clip made sparse up to
// 1 GiB; the library row is the one a scan writes for it.
//
// Targets: at least 1.9 GB/s on one connection; a first byte within 2 ms.
// The log runs at WARNING; `--info` keeps the INFO lines every request writes.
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
#include "platform/runtime/Log.h"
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

bool Run(const std::vector<std::string>& argv) { return tsm::test::RunProgram(argv, nullptr, 120000); }

// One request on a new connection from this process: seconds to the first byte
// of the answer, seconds to its end, and the bytes after the header.
struct Exchange {
    double firstByte = 0;
    double total = 0;
    long long body = 0;
};

bool Fetch(const std::string& path, const std::string& headers, Exchange& result) {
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
        if (head.size() < 4096 && head.find("\r\n\r\n") == std::string::npos) head.append(buffer.data(), got);
        received += got;
    }
    result.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    const size_t end = head.find("\r\n\r\n");
    result.body = end == std::string::npos ? 0 : received - static_cast<long long>(end + 4);
    return !first;
}

}  // namespace

int main(int argc, char** argv) {
    const bool info = argc > 1 && std::string(argv[1]) == "--info";
    tsm::log::LogManager::Instance().Root()->SetLevel(info ? tsm::log::INFO : tsm::log::WARNING);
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

    const std::string resource = "/0I" + std::to_string(file) + "I11";
    Exchange exchange;
    Fetch(resource, "Range: bytes=0-0\r\n", exchange);  // the renderer's row exists from here on
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        if (!Fetch(resource, "", exchange) || exchange.body != kSize) {
            std::fprintf(stderr, "whole file: %lld bytes\n", exchange.body);
            return 1;
        }
        const double rate = static_cast<double>(kSize) / exchange.total;
        best = std::max(best, rate);
        std::printf("whole file, run %d: %.2f GB/s\n", run + 1, rate / 1e9);
    }
    std::vector<double> firsts;
    for (int run = 0; run < 50; ++run) {
        if (!Fetch(resource, "Range: bytes=" + std::to_string(kSize - 65536) + "-\r\n", exchange) ||
            exchange.body != 65536)
            return 1;
        firsts.push_back(exchange.firstByte * 1000);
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
