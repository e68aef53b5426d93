// Probing 1000 small media files (a quarter each of MP3, M4A, WAV and H.264 MKV,
// made by the ffmpeg program at start) with 1, 2 and 4 threads, each with its own
// helper as the library threads have, with and without the process-wide lock
// around the FFmpeg calls, and with the reload of the libraries every 500
// analyses or without it. Logging is off: the figure is the probe alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Records/DBItemFile.h"
#include "platform/os/SpawnCommandRunner.h"
#include "platform/runtime/Log.h"

namespace {

// Measures how many files per second CFFmpegHelper::GetFileInformation gets through. The first run
// builds the corpus, which later runs share and which is removed at program exit. A run first sets
// the helper's static switches, then makes one helper per thread outside the timing. In each
// iteration new workers draw file indexes from a shared atomic counter until the list is used up.
constexpr int kFiles = 1000;

class Corpus {
public:
    Corpus() {
        // A writable array, because mkdtemp replaces the X's in place.
        char name[] = "/tmp/tsm-bench-probe-XXXXXX";
        m_Folder = ::mkdtemp(name);
        const std::string tone = "sine=frequency=440:sample_rate=44100:duration=2";
        const std::vector<std::vector<std::string>> kinds = {
            {"-f", "lavfi", "-i", tone, "-c:a", "libmp3lame", "a.mp3"},
            {"-f", "lavfi", "-i", tone, "-c:a", "aac", "a.m4a"},
            {"-f", "lavfi", "-i", tone, "-c:a", "pcm_s16le", "a.wav"},
            {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i", tone, "-c:v",
             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "a.mkv"},
        };
        std::vector<std::string> originals;
        // Taken by value, since the bare file name at the end is swapped for its full path and the
        // program with its common options is put in front.
        for (std::vector<std::string> arguments : kinds) {
            const std::string output = m_Folder + "/" + arguments.back();
            arguments.back() = output;
            arguments.insert(arguments.begin(), {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"});
            std::string text;
            int error = 0;
            tsm::os::SpawnCommandRunner(60000).Run(arguments, text, error);
            originals.push_back(output);
        }
        for (int i = 0; i < kFiles; ++i) {
            // The kinds alternate rather than lying in blocks: with four originals, i = 5 gives 5
            // % 4 = 1 and so 5.m4a. Threads therefore meet a similar mix throughout the run.
            const std::string& original = originals[i % originals.size()];
            const std::string copy =
                m_Folder + "/" + std::to_string(i) + std::filesystem::path(original).extension().string();
            std::filesystem::copy_file(original, copy);
            m_Files.push_back(copy);
        }
    }
    ~Corpus() { std::filesystem::remove_all(m_Folder); }
    const std::vector<std::string>& Files() const { return m_Files; }

private:
    std::string m_Folder;
    std::vector<std::string> m_Files;
};

const Corpus& Files() {
    // Built on the first call, which BM_Probe makes before its timed loop, so making the files is
    // not measured.
    static Corpus corpus;
    return corpus;
}

void BM_Probe(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    CFFmpegHelper::s_LockCalls = state.range(1) != 0;
    CFFmpegHelper::s_ReloadLimit = static_cast<int>(state.range(2));
    CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
    tsm::log::LogManager::Instance().SetEnabled(false);
    const std::vector<std::string>& files = Files().Files();
    std::vector<std::unique_ptr<CFFmpegHelper>> helpers;
    for (int t = 0; t < threads; ++t) {
        helpers.push_back(std::make_unique<CFFmpegHelper>(true));
        helpers.back()->Initialize();
    }
    // Declared outside the loop, so it sums the failures of all iterations, not of one pass.
    std::atomic<int> failed{0};
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // t is captured by value because the loop goes on changing it; it picks the helper
            // that this thread alone uses. The rest is captured by reference and outlives the
            // workers, which are joined within the iteration.
            workers.emplace_back([&, t] {
                // The increment hands each index to one thread only, and a fast thread simply
                // takes more files. A thread stops at its first index past the end.
                for (size_t i; (i = next++) < files.size();) {
                    CDBItemFile file;
                    if (!helpers[t]->GetFileInformation(files[i], true, &file, 1)) ++failed;
                }
            });
        }
        for (std::thread& worker : workers) worker.join();
    }
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(files.size()) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["failed"] = failed.load();
    // These are statics that outlive the run, so they are put back for whatever runs next in the
    // process.
    CFFmpegHelper::s_LockCalls = true;
    CFFmpegHelper::s_ReloadLimit = 500;
}

// 3 x 2 x 2 = 12 combinations. Real time is used because the work is done in the workers, which
// the main thread's CPU time would leave out.
BENCHMARK(BM_Probe)
    ->ArgNames({"threads", "lock", "reload"})
    ->ArgsProduct({{1, 2, 4}, {1, 0}, {500, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
