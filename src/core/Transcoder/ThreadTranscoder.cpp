#include "core/Transcoder/ThreadTranscoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBTranscodeTaskState.h"
#include "core/Transcoder/ThreadTranscoders.h"
#include "core/Transcoder/TranscoderLog.h"

std::atomic<int> CThreadTranscoder::s_DeleteRetryPauseMs{-1};

namespace {

constexpr int kPollMs = 100;
constexpr int kDeleteRetries = 2001;
constexpr int kDeleteRetryPauseMs = 50;
constexpr int kExitCodeWaitMs = 5000;

constexpr const char* kEndTag = ">=<TesmarinMedia>=<";
constexpr const char* kEndLine = ">=<TesmarinMedia>=<: Child process ended with code: %ld";
constexpr const char* kErrorTexts[] = {"Redirect console error", "Unsupported video codec"};

// The encoder's own channel.
tsm::log::Logger* EncoderLogger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("Transcoder");
    return logger;
}

#define ENCODER_LOG(level, function, ...) \
    TSM_LOG(EncoderLogger(), ::tsm::log::level, "ThreadTranscoder", function, __VA_ARGS__)

// Outputs are files named by absolute paths; a live stream's row names an address instead.
bool IsOutputFile(const std::string& path, struct stat* info = nullptr) {
    struct stat local {};
    struct stat* target = info ? info : &local;
    return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), target) == 0 && S_ISREG(target->st_mode);
}

// The number in "<name><number>" found in the text: the characters from the name
// up to the end mark are read with "<name>%d". False when the name is missing.
bool ReadNumberAfter(const std::string& text, const char* name, size_t end, int& value) {
    value = 0;
    const size_t at = text.find(name);
    if (at == std::string::npos || at == 0) return false;
    const std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string format = std::string(name) + "%d";
    return std::sscanf(part.c_str(), format.c_str(), &value) == 1;
}

}  // namespace

CThreadTranscoder::CThreadTranscoder(bool server, std::vector<std::string> commandLine, long long transcodingID,
                                     CThreadTranscoders* parent, const CDBForcedFile& options, std::string subtitleFile)
    : m_Server(server),
      m_CommandLine(std::move(commandLine)),
      m_TranscodingID(transcodingID),
      m_Parent(parent),
      m_Options(options),
      m_SubtitleFile(std::move(subtitleFile)) {
    assert(parent && "a transcode needs the transcoders thread as its parent");
    m_Parent->AddTranscoderThread(this);
}

CThreadTranscoder::~CThreadTranscoder() {
    Stop();
    m_Redirector.StopChildProcess();
    m_Redirector.SetOwner(nullptr);
    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    // The last thing: once out of the list, the parent may go.
    m_Parent->RemoveTranscoderThread(this);
}

int CThreadTranscoder::Start() {
    ENCODER_LOG(FINEST, "CThreadTranscoder::Start", "Started transcoding thread");
    return StartDetached() ? 0 : -1;
}

void CThreadTranscoder::Stop() {
    // Nobody waits for a detached thread.
    ENCODER_LOG(FINEST, "CThreadTranscoder::Stop", "Stopped transcoding thread");
}

void CThreadTranscoder::SetQuit(bool deleteForced) {
    m_DeleteForced = deleteForced;
    SignalQuit();
}

void CThreadTranscoder::SetOutput(const char* text) {
    std::lock_guard<std::recursive_mutex> guard(m_OutputLock);
    ENCODER_LOG(INFO, "CThreadTranscoder::SetOutput", "%s", text);
    OutputState& output = m_Output;
    output.received = true;
    // A text cut between two pieces is still found: the search starts just before the new piece.
    const size_t longest = std::strlen("Unsupported video codec");
    const size_t from = output.tail.size() > longest ? output.tail.size() - longest : 0;
    output.tail += text;
    if (!output.endSeen) {
        const size_t end = output.tail.find(kEndTag, from);
        if (end != std::string::npos) {
            output.endSeen = true;
            long code = -1;
            if (std::sscanf(output.tail.c_str() + end, kEndLine, &code) == 1) output.exitCode = code;
        }
    }
    for (const char* error : kErrorTexts)
        if (!output.errorSeen && output.tail.find(error, from) != std::string::npos) output.errorSeen = true;
    if (output.tail.size() > kOutputTail) output.tail.erase(0, output.tail.size() - kOutputTail);
}

CThreadTranscoder::OutputState CThreadTranscoder::ReadOutput() {
    std::lock_guard<std::recursive_mutex> guard(m_OutputLock);
    return m_Output;
}

void CThreadTranscoder::ParseProgress(const std::string& text, int& seconds, int& fps, int& bitrate) {
    seconds = fps = bitrate = 0;
    if (text.size() <= 120) return;
    const std::string tail = text.substr(text.size() - 120);

    const size_t time = tail.find("time=");
    if (time != std::string::npos && time > 0) {
        int hours = 0, minutes = 0, secs = 0, hundredths = 0;
        if (std::sscanf(tail.substr(time, 16).c_str(), "time=%02d:%02d:%02d.%02d", &hours, &minutes, &secs,
                        &hundredths) == 4)
            seconds = hours * 3600 + minutes * 60 + secs;
    }
    const size_t fpsAt = tail.find("fps=");
    if (fpsAt != std::string::npos && fpsAt > 0) {
        const size_t q = tail.find('q', fpsAt);
        ReadNumberAfter(tail, "fps=", q == std::string::npos ? q : q - 1, fps);
    }
    const size_t rateAt = tail.find("bitrate=");
    if (rateAt != std::string::npos && rateAt > 0) {
        ReadNumberAfter(tail, "bitrate=", tail.find('k', rateAt), bitrate);
        bitrate *= 1024;
    }
}

void CThreadTranscoder::Run() {
    ENCODER_LOG(INFO, "CThreadTranscoder::Run", "Starting transcoding: %s",
                CRedirector::RenderCommandLine(m_CommandLine).c_str());
    {
        std::lock_guard<std::recursive_mutex> guard(m_OutputLock);
        m_Output = OutputState();
    }
    m_Redirector.SetOwner(this);
    m_Redirector.SetReaderPriority(0, nullptr);
    m_Redirector.SetChildPriorityClass(CRedirector::kNormalPriorityClass, nullptr);
    // A start failure needs nothing here: its text arrives in the output.
    m_Redirector.StartChildProcess(m_CommandLine);

    CDBHelper* helper = CDBHelper::GetDB(m_Server);
    helper->SetTranscodingStatus(m_TranscodingID, TranscodeTaskState::kRunning);
    const std::string path = helper->GetTranscodingPath(m_TranscodingID);

    bool ended = false;
    OutputState output;
    int written[3] = {-1, -1, -1};
    for (;;) {
        output = ReadOutput();
        bool done = false;
        if (output.received) {
            int progress[3];
            ParseProgress(output.tail, progress[0], progress[1], progress[2]);
            // The row changes only when the figures do: the encoder reports twice a second.
            if (!std::equal(progress, progress + 3, written)) {
                helper->SetTranscodingProgress(m_TranscodingID, progress[0], progress[1], progress[2]);
                std::copy(progress, progress + 3, written);
            }
            // The end tag first: a run that also printed an error text has ended all the same.
            if (output.endSeen) {
                ended = done = true;
            } else if (output.errorSeen) {
                done = true;
            }
        }
        if (IsQuitting() || done) break;
        WaitForQuit(kPollMs);
    }
    // An encoder that reported an error or is no longer wanted must not go on
    // writing the output that is deleted below.
    if (IsQuitting() || !ended) m_Redirector.TerminateChild();
    const long exitCode = ended ? WaitForExitCode(output.exitCode) : -1;
    m_Redirector.StopChildProcess();

    // Success needs the end of the output, a clean exit and an output of some size:
    // a failing encoder ends its output too.
    bool succeeded = ended;
    if (succeeded && exitCode != 0) {
        ENCODER_LOG(SEVERE, "CThreadTranscoder::Run", "Encoder ended with code %ld: %s", exitCode, path.c_str());
        succeeded = false;
    }
    if (succeeded && IsOutputTooSmall(path)) succeeded = false;
    helper->SetTranscodingStatus(m_TranscodingID, succeeded ? TranscodeTaskState::kDone : TranscodeTaskState::kFailed);

    DeleteSubtitleFile();
    // An output that is not kept goes before the row: a renderer still reading it
    // finds it deleted when the row is gone, and ends its answer as failed.
    const bool quit = IsQuitting();
    if (quit || !succeeded) {
        ENCODER_LOG(INFO, "CThreadTranscoder::Run", "Deleting transcoded file (%d:%d): %s", quit ? 1 : 0,
                    succeeded ? 1 : 0, path.c_str());
        if (m_DeleteForced) {
            if (CDB* db = CDB::GetDB(m_Server)) db->DeleteForcedFile(m_Options);
        }
        DeleteWithRetries(path, succeeded);
    }
    helper->DeleteTranscoding(m_TranscodingID);
    ENCODER_LOG(INFO, "CThreadTranscoder::Run", "Removed file from transcoding DB: %s", path.c_str());
}

long CThreadTranscoder::WaitForExitCode(long code) {
    // The end line is written when the output pipe breaks, which may come a moment
    // before the encoder's exit can be read.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitCodeWaitMs);
    int current = CRedirector::kStillActive;
    while (code < 0 && m_Redirector.GetChildExitCode(&current)) {
        if (current != CRedirector::kStillActive) return current;
        if (std::chrono::steady_clock::now() > give_up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return code;
}

bool CThreadTranscoder::IsOutputTooSmall(const std::string& path) {
    struct stat info {};
    if (!IsOutputFile(path, &info) || info.st_size >= kMinimumOutputSize) return false;
    ENCODER_LOG(SEVERE, "CThreadTranscoder::Run", "File size for transcoded file is too small (%lld): %s",
                static_cast<long long>(info.st_size), path.c_str());
    return true;
}

void CThreadTranscoder::DeleteWithRetries(const std::string& path, bool ended) {
    if (!IsOutputFile(path)) return;
    const int quit = IsQuitting() ? 1 : 0;
    const int pause = s_DeleteRetryPauseMs.load() >= 0 ? s_DeleteRetryPauseMs.load() : kDeleteRetryPauseMs;
    for (int attempt = 0;; ++attempt) {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
        // Linux deletes files in use; only a busy file system is worth waiting for.
        const bool transient = errno == EBUSY || errno == EINTR || errno == ETXTBSY;
        if (!transient || attempt >= kDeleteRetries) {
            ENCODER_LOG(SEVERE, "CThreadTranscoder::Run", "Unable to delete transcoded file (%d:%d): %s", quit,
                        ended ? 1 : 0, path.c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        ENCODER_LOG(INFO, "CThreadTranscoder::Run", "Deleting transcoded file (%d:%d): %s", quit, ended ? 1 : 0,
                    path.c_str());
    }
}

void CThreadTranscoder::DeleteSubtitleFile() {
    if (m_SubtitleFile.empty()) return;
    if (::unlink(m_SubtitleFile.c_str()) != 0 && errno != ENOENT)
        ENCODER_LOG(SEVERE, "CThreadTranscoder::Run", "Unable to delete subtitle file: %s", m_SubtitleFile.c_str());
}
