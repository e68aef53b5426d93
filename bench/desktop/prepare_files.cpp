// Prepare Files for Device on a large library: the list of all three kinds for a
// renderer that plays none of them natively (each file's transcoding format found
// and its copy looked for) shown in the dialog and painted, timed against the 3 s
// target, and the process's memory with the list built against the 300 MB of the
// list targets.
//   bench_desktop_prepare_files [--files N] [--smoke]   (default 100000 files)
// TSM_BENCH_LIBRARY=<folder> keeps the library there for later runs.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTreeView>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "DesktopBenchLibrary.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Report/ReportModel.h"
#include "desktop/Transcode/DlgIncompatibleFiles.h"

namespace {
// A renderer that can be sent nothing as it is: every file needs a transcode.
constexpr const char* kDefinitions = R"(<?xml version="1.0" encoding="UTF-8"?>
<TSM><Version>1.0</Version>
  <Transcoders><Transcoder ID="ffmpeg" default="1"><Command>?EXEPATH/ffmpeg ?INPATH ?PARAMS "?OUTPATH"</Command></Transcoder></Transcoders>
  <MimeTypes><Set format="mpegts" mime="video/mpeg"/><Set format="ogg" mime="audio/ogg"/><Set format="png" mime="image/png"/></MimeTypes>
  <FileExtensions><Set format="mpegts" extension="ts"/><Set format="ogg" extension="ogg"/><Set format="png" extension="png"/></FileExtensions>
  <Formats>
    <Video><Codec id="h264_enc" codec="h264" encode="1"/></Video>
    <Audio><Codec id="vorbis_enc" codec="vorbis" encode="1"/><Codec id="aac_enc" codec="aac" encode="1"/></Audio>
    <Image><Codec id="png_enc" codec="png" encode="1"/></Image>
  </Formats>
  <Devices>
    <Device ID="0"><Description manufacturer="Generic" model="renderer"/></Device>
    <Device ID="strict"><Description manufacturer="Bench" model="Strict" system="PAL"/>
      <Video><Format id="ts" format="mpegts" encode="1" default="1"><Codec id="h264_enc|aac_enc"/></Format></Video>
      <Audio><Format id="ogg" format="ogg" encode="1" default="1"><Codec id="vorbis_enc"/></Format></Audio>
      <Image><Format id="png" format="png" encode="1" default="1"><Codec id="png_enc"/></Format></Image>
    </Device>
  </Devices>
</TSM>
)";

// Processor time of this thread: the figure that a machine loaded by other work changes least.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

long long RssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) / 1024;
    return -1;
}
}  // namespace

int main(int argc, char** argv) {
    DesktopBenchLibrary::Shape shape;
    shape.folders = 1000;
    bool smoke = false;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--smoke")) smoke = true;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--files")) shape.files = std::atoi(argv[i + 1]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bool keep = false;
    const std::string folder = DesktopBenchLibrary::UseFolder("desktop-prepare", keep);
    DesktopBenchLibrary::Make(shape);

    const std::string definitions = folder + "/bench-prepare.tsmx";
    std::ofstream(definitions) << kDefinitions;
    CDevices devices(false, definitions);
    CDBConfig* config = CDBConfig::GetDB(false, false);
    config->SetPathToTranscoding(folder + "/transcoding");
    CDBDevice renderer;
    renderer.DeviceFriendlyName = "Bench";
    renderer.DeviceDefinition = "strict";
    renderer.IPAddress = "192.168.0.9";
    renderer.MACAddress = "00:11:22:33:44:99";
    config->AddDevice(renderer);

    // The dialog as the user works it: the device, then Video and Photo, then the timed
    // Music that lists all three kinds and paints the first screen of rows, their
    // thumbnail cells included.
    CDlgIncompatibleFiles dialog(
        std::make_unique<CPrepareFilesPresenter>(CTranscodeDeviceEntries::ReadDevices(&devices), &devices), nullptr,
        nullptr);
    dialog.resize(760, 520);
    dialog.DeviceList()->setCurrentIndex(dialog.DeviceList()->count() - 1);
    dialog.KindBox(11)->click();
    dialog.KindBox(12)->click();
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = ThreadCpuMs();
    dialog.KindBox(10)->click();
    const double listedMs = static_cast<double>(timer.elapsed());
    dialog.Report()->viewport()->grab();
    const double ms = static_cast<double>(timer.elapsed());
    const double cpu = ThreadCpuMs() - cpuStart;
    const long long rss = RssMb();
    std::printf(
        "prepare files, %d-file library: %d listed and shown in %.0f ms (%.0f ms processor, the first paint "
        "%.0f ms; target 3000 ms), %lld MB resident (target 300 MB)\n",
        shape.files, dialog.Model()->rowCount(), ms, cpu, ms - listedMs, rss);
    return smoke || (ms <= 3000 && rss <= 300) ? 0 : 2;
}
