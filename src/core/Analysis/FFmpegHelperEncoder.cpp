// Runs of the ffmpeg program: thumbnail frames and covers, subtitle conversion
// and extraction; and the list of a file's subtitle streams.
//
// Every run is an argument vector: a media path is always one argument, given as
// "file:<path>" with only the file protocol allowed, so no name can become an
// option, a protocol or a second output.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/FFmpegHelperCalls.h"
#include "core/Analysis/FFmpegHelperInProcess.h"
#include "core/Analysis/FFmpegLog.h"
#include "core/Analysis/FfmpegRedirector.h"
#include "core/Records/DBFuncsText.h"
#include "core/Records/DBRecords.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringConverter.h"
#include "platform/runtime/StringUtil.h"
#include "platform/runtime/Tick.h"

namespace {

const char* const kEndTag = ">=<TesmarinMedia>=<";
const char* const kStartFailure = "Redirect console error";

// How much of a subtitle file decides its character set: a whole film's text is far less.
constexpr size_t kCharsetSample = 4 * 1024 * 1024;

// The character set a subtitle file is read in. Code page 0 is the system's own:
// a file that starts with the UTF-8 byte-order mark or is valid UTF-8 is read as
// UTF-8, the common form here; any other in the system's ANSI code page.
std::string SubtitleCharset(const std::string& path, int codePage) {
    if (codePage != 0) return CDBFuncsText::GetCodepageName(codePage);
    std::string text;
    // Never waits on a FIFO or a device put in the file's place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.resize(kCharsetSample);
        size_t filled = 0;
        while (filled < text.size()) {
            const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += static_cast<size_t>(got);
        }
        text.resize(filled);
    }
    if (fd >= 0) ::close(fd);
    if (text.size() == kCharsetSample) {
        // A sample cut inside a character: the character's bytes read so far are dropped.
        const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
        size_t lead = text.size();
        while (lead > 0 && text.size() - lead < 3 && (byte(lead - 1) & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            const unsigned char first = byte(lead - 1);
            const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (text.size() - (lead - 1) < length) text.resize(lead - 1);
        }
    }
    if (tsm::str::StartsWith(text, "\xEF\xBB\xBF") || tsm::str::IsValidUtf8(text)) return "UTF-8";
    return CDBFuncsText::GetCodepageName(CStringConverter::GetAnsiCodePage());
}

std::string Program() {
    std::string folder = CFFmpegHelper::GetPathToTranscoders();
    // Never a name looked up on PATH or in the working folder.
    if (folder.empty()) folder = "/usr/bin/";
    tsm::path::AddTrailingSlash(folder);
    return folder + "ffmpeg";
}

// A unique name in the private temporary folder. The empty file made for it stays
// until the call ends, so no other call can be handed the same name meanwhile.
class TemporaryName {
public:
    explicit TemporaryName(const char* suffix) : m_Reserved(tsm::os::TempFolder::CreateTempFile("TSM", ".tmp")) {
        if (!m_Reserved.empty()) m_Path = m_Reserved + suffix;
    }
    ~TemporaryName() {
        if (!m_Reserved.empty()) ::unlink(m_Reserved.c_str());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    const std::string& Path() const { return m_Path; }
    // The path for the caller when the run made the file; otherwise "" and no file left behind.
    std::string Result(bool made) const {
        if (made) return m_Path;
        if (!m_Path.empty()) ::unlink(m_Path.c_str());
        return std::string();
    }

private:
    std::string m_Reserved;
    std::string m_Path;
};

// The run as one line for the log, program included.
std::string CommandText(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{Program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return CRedirector::RenderCommandLine(argv);
}

void AddInput(std::vector<std::string>& arguments, const std::string& path) {
    arguments.insert(arguments.end(), {"-protocol_whitelist", "file", "-i", "file:" + path});
}

// The output counts only when the run finished by itself: a killed run leaves a
// half-written file.
bool OutputMade(const std::string& output, bool completed) {
    if (!completed && !output.empty()) ::unlink(output.c_str());
    return !output.empty() && tsm::path::IsRegularFile(output);
}

// The demuxer each subtitle kind forces; FFmpeg knows the SAMI and MicroDVD
// readers by these names, and VobSub pictures come from the .idx file.
const char* ForcedSubtitleFormat(int kind) {
    switch (kind) {
        case 1:
            return "srt";
        case 2:
            return "sami";
        case 4:
            return "microdvd";
        case 64:
            return "ass";
        case 256:
            return "microdvd";
        case 512:
            return "vobsub";
        default:
            return nullptr;
    }
}

}  // namespace

long CFFmpegHelper::RunFFmpeg(const std::vector<std::string>& arguments, const FFmpegRun& run, const char* method,
                              bool* completed) {
    {
        std::lock_guard<std::mutex> guard(m_OutputLock);
        m_Output.clear();
    }
    CFfmpegRedirector redirector;
    redirector.SetOwner(this);
    unsigned error = 0;
    redirector.SetReaderPriority(0, &error);
    redirector.SetChildPriorityClass(CRedirector::kNormalPriorityClass, &error);
    std::vector<std::string> argv{Program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    const int limit = s_RunTimeLimitMs.load() > 0 ? s_RunTimeLimitMs.load() : run.limitMs;
    const long long start = tsm::GetTickCount64();
    const auto elapsed = [start] { return tsm::GetTickCount64() - start; };
    const auto stopped = [this] { return m_RunStop && m_RunStop->load(); };
    if (stopped()) {
        if (completed) *completed = false;
        return 0;
    }
    redirector.StartChildProcess(argv);
    bool finished = false;
    while (!finished && elapsed() < limit && !stopped()) {
        {
            std::lock_guard<std::mutex> guard(m_OutputLock);
            if (!m_Output.empty()) {
                for (const char* text : run.endTexts)
                    if (m_Output.find(text) != std::string::npos) finished = true;
                if (run.logOutput) FFMPEG_LOG(FINEST, method, "%s", m_Output.c_str());
            }
        }
        if (!finished) tsm::SleepMs(run.pollMs);
    }
    // An end text can come while the child still writes (a warning holding
    // "failed", say): its output is judged only once it has ended.
    int code = 0;
    while (redirector.GetChildExitCode(&code) && code == CRedirector::kStillActive && elapsed() < limit && !stopped())
        tsm::SleepMs(run.pollMs);
    const bool running = redirector.GetChildExitCode(&code) && code == CRedirector::kStillActive;
    if (running) redirector.TerminateChild();
    redirector.StopChildProcess();
    if (completed) *completed = !running;
    return static_cast<long>(elapsed());
}

bool CFFmpegHelper::MakeOutput(const InProcessWork& work, const std::function<long(bool*)>& runProgram, int limitMs,
                               long& milliseconds) {
    const CFFmpegCalls* calls = nullptr;
    if (s_InProcess.load()) {
        auto lock = CallLock();
        if (Initialize()) calls = CFFmpegCalls::Get();
    }
    if (!calls) {
        bool completed = false;
        milliseconds = runProgram(&completed);
        return completed;
    }
    const int limit = s_RunTimeLimitMs.load() > 0 ? s_RunTimeLimitMs.load() : limitMs;
    const long long start = tsm::GetTickCount64();
    const tsm::analysis::StopCheck stop = [this, start, limit] {
        return (m_RunStop && m_RunStop->load()) || tsm::GetTickCount64() - start >= limit;
    };
    bool made = false;
    {
        // Without the call lock: every context of the work is its own, and FFmpeg
        // keeps no shared state for them to guard. Held, it makes the video workers
        // cut one at a time, with every probe of the process waiting behind them:
        // 200 thumbnails of 320x240 clips on two threads took 1.4 s under a lock
        // and 0.87 s without (two cores, load 17). Only the load above takes it.
        // Silent: the program's messages never reach the process's output either.
        const CFFmpegCalls::QuietThread quiet(true);
        made = !stop() && work(*calls, stop);
    }
    milliseconds = static_cast<long>(tsm::GetTickCount64() - start);
    if (made) return true;
    // Stopped or past the run's time limit: the program would only start over.
    if (stop()) return false;
    bool completed = false;
    milliseconds += runProgram(&completed);
    return completed;
}

std::string CFFmpegHelper::CreateThumbnail(std::string path, int kind, long long duration, uint16_t*, uint16_t*,
                                           int position, int streamIndex, bool blank) {
    if (kind != 11 && kind != 10) return std::string();
    TemporaryName output(".png");
    if (output.Path().empty()) return std::string();
    bool made = false;
    if (kind == 10) {
        made = CreateThumbnailInternal(path, 0, output.Path(), -1, false, true);
        return output.Result(made);
    }
    const int seconds = static_cast<int>(duration / 1000000);
    if (position == -1) {
        // Further into long videos, past openings and titles; earlier ones when that fails.
        if (seconds > 1800)
            made = CreateThumbnailInternal(path, seconds / 100, output.Path(), streamIndex, false, blank);
        if (!made && seconds > 600)
            made = CreateThumbnailInternal(path, seconds / 20, output.Path(), streamIndex, false, blank);
        if (!made && seconds > 60) made = CreateThumbnailInternal(path, 10, output.Path(), streamIndex, false, blank);
        if (!made && seconds > 0) made = CreateThumbnailInternal(path, 1, output.Path(), streamIndex, false, blank);
        if (!made) made = CreateThumbnailInternal(path, 0, output.Path(), streamIndex, true, blank);
    } else {
        made = CreateThumbnailInternal(path, seconds >= position ? position : seconds, output.Path(), streamIndex,
                                       false, blank);
    }
    return output.Result(made);
}

bool CFFmpegHelper::CreateThumbnailInternal(const std::string& path, int position, const std::string& outputPath,
                                            int streamIndex, bool verbose, bool) {
    static const char* const kMethod = "CFFmpegHelper::CreateThumbnailInternal";
    if (position < 0) position = 0;
    if (position > 600) position /= 10;
    // The seek stands before the input, so ffmpeg seeks before it decodes. The blank
    // flag only ever added a blank to a command text: an argument vector needs none.
    std::vector<std::string> arguments{"-nostdin", "-y"};
    if (!verbose) arguments.insert(arguments.end(), {"-loglevel", "0"});
    // A seek, even to 0, makes this ffmpeg drop a music file's attached picture,
    // and 0 is where the input starts anyway.
    if (position > 0) arguments.insert(arguments.end(), {"-ss", std::to_string(position)});
    arguments.insert(arguments.end(), {"-threads", "0"});
    AddInput(arguments, path);
    if (streamIndex >= 0) arguments.insert(arguments.end(), {"-map", "0:" + std::to_string(streamIndex)});
    arguments.insert(arguments.end(), {"-an", "-sn", "-frames:v", "1", "-threads", "0", outputPath});
    FFMPEG_LOG(FINEST, kMethod, "Trying to creating a thumbnail: %s", CommandText(arguments).c_str());

    long milliseconds = 0;
    bool completed = false;
    // A FIFO or device would hold the run until its time limit.
    if (tsm::path::IsRegularFile(path))
        completed = MakeOutput(
            [&](const CFFmpegCalls& av, const tsm::analysis::StopCheck& stop) {
                return tsm::analysis::WriteThumbnailInProcess(av, path, position, streamIndex, outputPath, stop);
            },
            [&](bool* done) {
                return RunFFmpeg(arguments, {25, 60000, {kEndTag, kStartFailure, "Unsupported video codec"}}, kMethod,
                                 done);
            },
            60000, milliseconds);
    const bool made = OutputMade(outputPath, completed);
    FFMPEG_LOG(INFO, kMethod, "Created video thumbnail (%s) in %ld ms for: %s", made ? "OK" : "FAIL", milliseconds,
               path.c_str());
    return made;
}

std::string CFFmpegHelper::ConvertSubtitles(std::string path, int kind, bool verbose, bool forceFormat, int codePage) {
    static const char* const kMethod = "CFFmpegHelper::ConvertSubtitles";
    TemporaryName output(".tsms");
    std::vector<std::string> arguments{"-nostdin", "-y"};
    if (!verbose) arguments.insert(arguments.end(), {"-loglevel", "0"});
    const char* format = forceFormat ? ForcedSubtitleFormat(kind) : nullptr;
    if (format) arguments.insert(arguments.end(), {"-f", format});
    const std::string charset = SubtitleCharset(path, codePage);
    arguments.insert(arguments.end(), {"-sub_charenc", charset});
    AddInput(arguments, path);
    arguments.insert(arguments.end(), {"-f", "ass", output.Path()});
    FFMPEG_LOG(FINEST, kMethod, "Trying to read in subtitles: %s", CommandText(arguments).c_str());

    long milliseconds = 0;
    bool completed = false;
    if (!output.Path().empty() && tsm::path::IsRegularFile(path))
        completed = MakeOutput(
            [&](const CFFmpegCalls& av, const tsm::analysis::StopCheck& stop) {
                return tsm::analysis::WriteSubtitlesInProcess(av, path, format, charset, -1, output.Path(), stop);
            },
            [&](bool* done) {
                return RunFFmpeg(arguments, {100, 60000, {kEndTag, "muxing overhead", "failed", kStartFailure}},
                                 kMethod, done);
            },
            60000, milliseconds);
    if (OutputMade(output.Path(), completed)) {
        FFMPEG_LOG(INFO, kMethod, "Read in subtitles in %ld ms for: %s", milliseconds, path.c_str());
        return output.Result(true);
    }
    FFMPEG_LOG(SEVERE, kMethod, "Failed to read in subtitles for: %s", path.c_str());
    return output.Result(false);
}

std::string CFFmpegHelper::ConvertSubtitlesEmbedded(int streamIndex, std::string path, bool verbose) {
    static const char* const kMethod = "CFFmpegHelper::ConvertSubtitles";
    TemporaryName output(".tsms");
    std::vector<std::string> arguments{"-nostdin", "-y"};
    if (!verbose) arguments.insert(arguments.end(), {"-loglevel", "0"});
    AddInput(arguments, path);
    arguments.insert(arguments.end(), {"-map", "0:" + std::to_string(streamIndex), "-f", "ass", output.Path()});
    FFMPEG_LOG(FINEST, kMethod, "Trying to read in subtitles: %s", CommandText(arguments).c_str());

    long milliseconds = 0;
    bool completed = false;
    if (!output.Path().empty() && tsm::path::IsRegularFile(path))
        completed = MakeOutput(
            [&](const CFFmpegCalls& av, const tsm::analysis::StopCheck& stop) {
                return tsm::analysis::WriteSubtitlesInProcess(av, path, nullptr, std::string(), streamIndex,
                                                              output.Path(), stop);
            },
            [&](bool* done) {
                return RunFFmpeg(arguments, {100, 300000, {kEndTag, "muxing overhead", kStartFailure}, true}, kMethod,
                                 done);
            },
            300000, milliseconds);
    if (OutputMade(output.Path(), completed)) {
        FFMPEG_LOG(INFO, kMethod, "Read in subtitles in %ld ms for: %s (%d)", milliseconds, path.c_str(), streamIndex);
        return output.Result(true);
    }
    FFMPEG_LOG(SEVERE, kMethod, "Failed to read in subtitles for: %s (%d)", path.c_str(), streamIndex);
    return output.Result(false);
}

bool CFFmpegHelper::GetFileInformationSubtitles(std::string path, std::list<std::unique_ptr<CDBStream>>& streams) {
    static const char* const kMethod = "CFFmpegHelper::GetFileInformationSubtitles";
    FFMPEG_LOG(INFO, kMethod, "Starting to get FFmpeg information for: %s", path.c_str());
    AVFormatContext* context = OpenMediaFile(path, ProbeOptions::subtitles, kMethod);
    if (!context || !ReadStreamInformation(context, kMethod, true)) return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!stream || stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        auto record = std::make_unique<CDBStream>();
        record->Type = 14;
        FillStream(stream, *record);
        FillStreamTags(stream, *record);
        streams.push_back(std::move(record));
    }
    CloseInput(&context);
    FFMPEG_LOG(INFO, kMethod, "Finished getting FFmpeg information for: %s", path.c_str());
    CheckReload();
    return true;
}
