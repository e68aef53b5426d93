// The device model: loading the shipped file and a generated one of 100
// definitions, and recognising the renderer of a request: headers that match
// nothing (every definition tried; with the generated 100 and with the shipped
// profiles' own patterns), and, with the 100, a known renderer's request with
// and without the per-source memory.
//
// Run as root, the process moves into a network namespace of its own with a
// veth pair and a neighbour entry, so the known renderer's MAC address is
// read from the kernel as in the server; otherwise the address is handed in.
#include "core/Devices/Devices.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/http/HttpRequest.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringUtil.h"

extern char** environ;

namespace {

const char* const kLocal = "192.168.0.1";
const char* const kRenderer = "192.168.0.2";
const char* const kRendererMac = "02:00:5e:00:00:02";
bool g_RealNeighbour = false;
std::string g_Folder;

std::string SourceDir() {
    const char* dir = std::getenv("TSM_SOURCE_DIR");
    return dir && *dir ? dir : TSM_SOURCE_DIR_DEFAULT;
}
std::string Shipped() { return SourceDir() + "/data/TesmarinDevices.tsmx"; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shipped file with its Devices section replaced by 100 definitions: the
// shipped ones over and over, each with patterns of its own.
std::string Generated100() {
    const std::string shipped = ReadFile(Shipped());
    const size_t open = shipped.find("<Devices>") + 9;
    const size_t close = shipped.find("</Devices>");
    std::vector<std::string> blocks;
    for (size_t at = shipped.find("<Device ID=", open); at < close;) {
        const size_t end = shipped.find("</Device>", at) + 9;
        blocks.push_back(shipped.substr(at, end - at));
        at = shipped.find("<Device ID=", end);
    }
    std::string devices;
    for (int n = 0; n < 100; ++n) {
        std::string block = blocks[static_cast<size_t>(n) % blocks.size()];
        const size_t idStart = block.find('"') + 1;
        block.replace(idStart, block.find('"', idStart) - idStart, n == 0 ? "0" : "gen-" + std::to_string(n));
        const size_t identity = block.find("<Identity");
        if (identity != std::string::npos) block.erase(identity, block.find("/>", identity) + 2 - identity);
        if (n > 0) {
            const std::string patterns = "<Identity useragent=\"vendor-" + std::to_string(n) +
                                         "[ /]agent/[0-9.]+\" model=\"^model " + std::to_string(n) + "$\"/>";
            block.insert(block.find('>', block.find("<Description")) + 1, patterns);
        }
        devices += block;
    }
    return shipped.substr(0, open) + devices + shipped.substr(close);
}

std::string Generated100Path() {
    const std::string path = g_Folder + "generated.tsmx";
    if (!std::filesystem::exists(path)) std::ofstream(path) << Generated100();
    return path;
}

void BM_LoadShipped(benchmark::State& state) {
    for (auto _ : state) {
        CDevices devices(false, Shipped());
        if (!devices.IsLoaded()) state.SkipWithError("the shipped file did not load");
    }
}
BENCHMARK(BM_LoadShipped)->Unit(benchmark::kMillisecond);

void BM_LoadGenerated100(benchmark::State& state) {
    const std::string path = Generated100Path();
    for (auto _ : state) {
        CDevices devices(false, path);
        if (devices.GetDevices().size() != 100) state.SkipWithError("the generated file did not load");
    }
}
BENCHMARK(BM_LoadGenerated100)->Unit(benchmark::kMillisecond);

void BM_HeadersMatchNothing(benchmark::State& state) {
    CDevices devices(false, Generated100Path());
    const std::string userAgent = "mozilla/5.0 (x11; linux x86_64; rv:120.0) gecko/20100101 firefox/120.0";
    for (auto _ : state) benchmark::DoNotOptimize(devices.GetDeviceUAXAVServer(userAgent, "", ""));
}
BENCHMARK(BM_HeadersMatchNothing)->Unit(benchmark::kMicrosecond);

// The shipped profiles' own patterns, walked whole: request headers no profile
// takes (every pattern tried), and a description no profile takes.
void BM_ShippedPatternsMatchNothing(benchmark::State& state) {
    CDevices devices(false, Shipped());
    const std::string userAgent = "mozilla/5.0 (x11; linux x86_64; rv:120.0) gecko/20100101 firefox/120.0";
    const std::string xavClient = "av=5.0; cn=\"sony corporation\"; mn=\"str-dn1080\"; mv=\"2.0\";";
    const bool description = state.range(0) != 0;
    tsm::log::LogManager::Instance().Root()->SetLevel(tsm::log::WARNING);
    for (auto _ : state) {
        if (description)
            benchmark::DoNotOptimize(devices.GetDeviceModelName("Network Media Player 2000", "Living Room"));
        else
            benchmark::DoNotOptimize(devices.GetDeviceUAXAVServer(userAgent, xavClient, ""));
    }
    tsm::log::LogManager::Instance().Root()->SetLevel(tsm::log::INFO);
    state.SetLabel(description ? "model and friendly name" : "User-Agent and X-AV-Client-Info");
}
BENCHMARK(BM_ShippedPatternsMatchNothing)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A renderer already in the Devices table, pinned to a definition, asking again;
// with its INFO lines formatted (as a server logging at INFO does, less the
// writing) or with logging at WARNING.
void BM_GetDeviceHttpKnownRenderer(benchmark::State& state) {
    const bool remembered = state.range(0) != 0;
    const bool infoLines = state.range(1) != 0;
    tsm::log::LogManager::Instance().Root()->SetLevel(infoLines ? tsm::log::INFO : tsm::log::WARNING);
    CDevices devices(true, Generated100Path());
    devices.SetRecognitionCacheTime(remembered ? 60000 : 0);
    if (!g_RealNeighbour) devices.SetMACResolver([](const std::string&, const std::string&) { return kRendererMac; });
    tsm::http::HttpRequest request("GET", "/0I5I30");
    request.GetHeaders().Set("User-Agent", "Vendor-42 Agent/1.0 DLNADOC/1.50");
    auto first = devices.GetDeviceHttp(request, kLocal, kRenderer);
    // The table keeps MAC addresses upper-cased.
    if (first->DeviceDefinition != "gen-42" || !tsm::str::EqualsNoCase(first->MACAddress, kRendererMac))
        state.SkipWithError("the renderer was not recognised");
    for (auto _ : state) benchmark::DoNotOptimize(devices.GetDeviceHttp(request, kLocal, kRenderer));
    state.SetLabel(std::string(remembered ? "remembered" : "uncached") + (infoLines ? ", INFO" : ", WARNING") +
                   (g_RealNeighbour ? ", MAC from the neighbour table" : ", MAC handed in (not root)"));
    tsm::log::LogManager::Instance().Root()->SetLevel(tsm::log::INFO);
}
BENCHMARK(BM_GetDeviceHttpKnownRenderer)->Args({0, 1})->Args({0, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

// The neighbour-table read alone (the part of an uncached recognition the kernel does).
void BM_GetMAC(benchmark::State& state) {
    CDevices devices(false, Shipped());
    for (auto _ : state) benchmark::DoNotOptimize(devices.GetMAC(kLocal, kRenderer));
    state.SetLabel(g_RealNeighbour ? "neighbour table" : "no neighbour entry (not root): both reads fail");
}
BENCHMARK(BM_GetMAC)->Unit(benchmark::kMicrosecond);

bool Run(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A private network with the renderer's neighbour entry; nothing leaves the namespace.
bool EnterNetwork() {
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0 && Run({"ip", "link", "set", "lo", "up"}) &&
           Run({"ip", "link", "add", "tsm-bench", "type", "veth", "peer", "name", "tsm-bench-peer"}) &&
           Run({"ip", "link", "set", "tsm-bench-peer", "up"}) &&
           Run({"ip", "addr", "add", std::string(kLocal) + "/24", "dev", "tsm-bench"}) &&
           Run({"ip", "link", "set", "tsm-bench", "up"}) &&
           Run({"ip", "neigh", "add", kRenderer, "lladdr", kRendererMac, "dev", "tsm-bench", "nud", "permanent"});
}

}  // namespace

int main(int argc, char** argv) {
    g_RealNeighbour = EnterNetwork();
    char folder[] = "/tmp/tsm-bench-devices-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    g_Folder = std::string(folder) + "/";
    ::setenv("TESMARIN_DATA_DIR", folder, 1);
    // Lines are formatted as in the server; they go nowhere.
    tsm::log::LogManager::Instance().Reset();
    CDBConfig::GetDB(true, true);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CDBConfig::ReleaseDB(true);
    std::filesystem::remove_all(folder);
    return 0;
}
