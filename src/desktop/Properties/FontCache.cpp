/*
 * Gets fontconfig's cache built by running ffmpeg with its subtitles filter over a short shipped
 * clip, then deletes the rendered output. Generate asks the user and hands Build to a worker under
 * a progress dialog; Build passes EncoderArguments to the runner it was given and cleans up.
 * RunWaited is a runner that starts the real process, and DefaultPaths supplies the real folders.
 * Folders and Find stand apart from the run and look for existing cache files.
 */
#include "desktop/Properties/FontCache.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <QApplication>
#include <QString>
#include <cerrno>
#include <filesystem>

#include "core/Database/Config/DBConfig.h"
#include "core/Transcoder/Transcoder.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/ShippedFiles.h"
#include "desktop/Widgets/WorkerProgress.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/SpawnCommandRunner.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/Tick.h"

namespace {
constexpr const char* kFontCacheSource = "CFontCache";
constexpr unsigned kQuestion = 721;
constexpr unsigned kQuestionWhy = 722;

// "/tmp" and "/tmp/" both give "/tmp/name"; an empty folder gives the bare name, not a path at the
// root.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// A file that does not exist counts as removed, since callers only need it to be gone.
bool Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }
}  // namespace

std::vector<std::string> CFontCache::Folders() {
    std::vector<std::string> folders;
    // Null selects fontconfig's current configuration. The strings are copied out before the list
    // is released.
    FcStrList* list = FcConfigGetCacheDirs(nullptr);
    if (!list) return folders;
    while (FcChar8* folder = FcStrListNext(list)) folders.emplace_back(reinterpret_cast<const char*>(folder));
    FcStrListDone(list);
    return folders;
}

std::string CFontCache::Find(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    std::string last;
    for (const std::string& folder : folders) {
        std::error_code error;
        // A folder that is missing or unreadable sets the error and is passed over without an
        // exception. Directory order is unspecified, so the result shows that some file exists,
        // not which is the newest.
        for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
            std::error_code typeError;
            if (!it->is_directory(typeError)) last = it->path().string();
        }
    }
    return last;
}

CFontCache::Paths CFontCache::DefaultPaths() {
    return {CDBConfig::GetDB(false, false)->GetPathToTranscoders(), tsm::os::GetProgramFolder(),
            tsm::os::TempFolder::Path()};
}

bool CFontCache::RunWaited(const std::vector<std::string>& argv, const Cancelled& cancelled) {
    tsm::os::SpawnCommandRunner runner(kEncoderLimitMs);
    runner.SetCancel(cancelled);
    std::string output;
    int error = 0;
    // Any result from 0 up counts as a run as long as no error was set.
    const bool ran = runner.Run(argv, output, error) >= 0 && error == 0;
    if (error == ETIMEDOUT || error == ECANCELED)
        DESKTOP_LOG(WARNING, kFontCacheSource, "CFontCache::RunWaited", "Encoder ended (%s): %s",
                    error == ETIMEDOUT ? "time limit" : "cancelled", argv.front().c_str());
    else if (!ran)
        DESKTOP_LOG(SEVERE, kFontCacheSource, "CFontCache::RunWaited", "Execution error %d: %s", error,
                    argv.front().c_str());
    return ran;
}

std::vector<std::string> CFontCache::EncoderArguments(const Paths& paths) {
    // Each path is one argument; the subtitle file's path goes into the filter
    // graph, so it is escaped by the graph's rules rather than quoted.
    const std::string fonts = CShippedFiles::FontsFolder(paths.programFolder);
    const std::string subtitles = fonts + "fonts.tsms";
    return {InFolder(paths.transcoders, "ffmpeg"),
            "-i",
            "file:" + fonts + "fonts.mpg",
            "-y",
            "-c:v",
            "mpeg4",
            "-an",
            "-sn",
            "-filter:v",
            "subtitles=f=" + CTranscoder::EscapeFilterValue(subtitles),
            "file:" + InFolder(paths.tempFolder, kOutputName)};
}

bool CFontCache::Generate(const tsm::dialogs::Ask& ask, const Paths& paths, const Runner& run) {
    if (ask(tsm::dialogs::YesNoQuestion(kQuestion, kQuestionWhy)) != kYes) return false;
    QWidget* over =
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    CWorkerProgress::Run(
        over, QString::fromStdString(CMsg(kProgressText).Text()),
        [&](CWorkerProgress::Progress& progress) { Build(paths, run, [&progress] { return progress.Cancelled(); }); });
    return true;
}

void CFontCache::Build(const Paths& paths, const Runner& run, const Cancelled& cancelled) {
    // The result is ignored on purpose of the cleanup: even a failed or cancelled run may leave a
    // partial clip.
    run(EncoderArguments(paths), cancelled);
    if (paths.tempFolder.empty()) return;
    const std::string output = InFolder(paths.tempFolder, kOutputName);
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link is also found and removed.
    if (!std::filesystem::exists(std::filesystem::symlink_status(output, error))) return;
    // At least one deletion is tried, even after a cancel. With 2000 retries and pauses of 50 ms
    // the loop gives up after about 100 seconds.
    for (int tries = 0; !Remove(output); ++tries) {
        if (tries >= kRetries || cancelled()) {
            DESKTOP_LOG(SEVERE, kFontCacheSource, "CFontCache::Generate", "Unable to delete temp file: %s",
                        output.c_str());
            break;
        }
        tsm::SleepMs(kPauseMs);
    }
}
