// Thumbnails of a 24-megapixel JPEG (6000 x 4000, made by ffmpeg's testsrc2): the
// library thumbnail (160 pixels, JPEG 0x48080) with the reduced-size decode that
// libjpeg offers against the full decode, beside the header-only information read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/Analysis/ImageHelper.h"
#include "core/Records/DBItemFile.h"
#include "platform/os/SpawnCommandRunner.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/Log.h"

namespace {

// The two thumbnail benchmarks share one timing loop and differ just in a static switch of
// CImageHelper, while the information benchmark has a loop of its own. They take their input from
// LargeJPEG, whose first call makes the picture, initialises the image library and turns logging
// off. It therefore has to be called before a CImageHelper is put to work.
const std::string& LargeJPEG() {
    // The lambda runs once per process, on the first call. Callers fetch the path before their
    // timed loop, so ffmpeg's run is not measured.
    static const std::string path = [] {
        const std::string file = tsm::os::TempFolder::Path() + "large-24mp.jpg";
        std::string output;
        int error = 0;
        tsm::os::SpawnCommandRunner runner(120000);
        const int status = runner.Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc2=s=6000x4000", "-frames:v", "1", "-q:v", "3", file},
                                      output, error);
        // Without the picture there is nothing to measure, so a failure ends the whole process.
        if (status != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", output.c_str());
            std::exit(1);
        }
        CImageHelper::InitialiseLibrary();
        // Log lines would be measured too.
        tsm::log::LogManager::Instance().SetEnabled(false);
        return file;
    }();
    return path;
}

void Thumbnail(benchmark::State& state, bool reduced) {
    const std::string& path = LargeJPEG();
    // The switch is static and keeps its value after a benchmark ends, so each run sets it again.
    CImageHelper::s_ReducedJPEGDecode = reduced;
    CImageHelper helper;
    unsigned length = 0;
    for (auto _ : state) {
        // Declared inside the loop, so releasing the buffer counts towards each iteration's time.
        std::unique_ptr<unsigned char[]> bytes;
        if (!helper.GetFileThumbnail(path, 160, bytes, length, CImageHelper::kFormatJPEG,
                                     CImageHelper::kThumbnailJPEGFlags))
            state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(bytes.get());
    }
    // The size from the last iteration, not a sum over them.
    state.counters["bytes"] = length;
}

void BM_ThumbnailReducedDecode(benchmark::State& state) { Thumbnail(state, true); }
void BM_ThumbnailFullDecode(benchmark::State& state) { Thumbnail(state, false); }

void BM_InformationHeaderOnly(benchmark::State& state) {
    const std::string& path = LargeJPEG();
    CImageHelper helper;
    for (auto _ : state) {
        // A new record per iteration, so no streams from the previous read are carried over.
        CDBItemFile record;
        helper.GetFileInformation(path, &record, -1, true, true);
        benchmark::DoNotOptimize(record.VideoStreams.size());
    }
}

BENCHMARK(BM_ThumbnailReducedDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailFullDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InformationHeaderOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
