// Loading the FFmpeg libraries, resolving their entry points and the wrapped
// calls that every analysis goes through.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/FFmpegLog.h"
#include "platform/os/LibraryTreeLoad.h"
#include "platform/os/ProgramPath.h"
#include "platform/runtime/Tick.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/rational.h>
}

namespace {

// The sonames of the generation the headers describe.
#define TSM_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)
constexpr const char* kLibraryFiles[] = {
    TSM_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    TSM_SONAME("avdevice", LIBAVDEVICE_VERSION_MAJOR),
    TSM_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
    TSM_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
};
#undef TSM_SONAME

struct EntryPointInfo {
    const char* name;
    int library;
    // The registration calls are gone from this generation; av_dict_free is our
    // addition and missing it only costs memory.
    bool required;
};

// Library indexes as in CFFmpegHelper::Library: 0 avcodec, 1 avdevice, 2 avformat, 3 avutil.
constexpr EntryPointInfo kEntryPoints[] = {
    {"av_register_all", 2, false},
    {"av_strstart", 3, true},
    {"av_reduce", 3, true},
    {"avformat_open_input", 2, true},
    {"avformat_find_stream_info", 2, true},
    {"avformat_close_input", 2, true},
    {"avdevice_register_all", 1, true},
    {"avcodec_register_all", 0, false},
    {"avcodec_get_name", 0, true},
    {"avcodec_string", 0, true},
    {"av_dict_get", 3, true},
    {"av_find_input_format", 2, true},
    {"av_dict_set", 3, true},
    {"av_log_set_callback", 3, true},
    {"av_dict_free", 3, false},
    // Only for opens that a stop flag interrupts; without it they run to their end.
    {"avformat_alloc_context", 2, false},
};

std::mutex& ProcessLock() {
    static std::mutex lock;
    return lock;
}
std::recursive_mutex s_CallLock;
std::string s_PathToTranscoders;
std::string s_LibraryFolder;
std::atomic<bool> s_FirstInitialization{false};
std::atomic<int> s_AnalysisCount{0};

// Whether the file the loader would take is there, without loading it. The
// loader's cache of further folders is not read: a library found only there
// counts as not found, and the caller then loads it to know.
bool LibraryFileFound(const char* file) {
    const std::string path = CFFmpegHelper::LibraryPath(file);
    if (path.find('/') != std::string::npos) return ::access(path.c_str(), F_OK) == 0;
    for (const std::string& folder : tsm::os::LoaderSearchFolders())
        if (::access((folder + "/" + file).c_str(), F_OK) == 0) return true;
    return false;
}

// Loading FFmpeg's libraries maps a tree of some two hundred files and takes far
// longer than the rest of a start, so the process's first load runs on a thread
// of its own, one file at a time (thread starts wait for the loader meanwhile).
// It logs nothing: each helper still loads for itself, after waiting for it, and
// then finds the files mapped or fails with its own messages. A program that must
// answer soon after its start holds the load back while it starts and leaves it
// to the first call that needs it. Never destroyed: the thread may still be
// loading while the process exits.
class BackgroundLoad {
public:
    static constexpr std::chrono::seconds kLongestHold{10};

    static BackgroundLoad& Get() {
        static BackgroundLoad* load = [] {
            // A child made by fork has no loading thread: it would wait for the load
            // for ever. A fork waits for the load to end instead (spawned programs
            // do not pass here), and the child, which has no holder either, loads
            // for itself.
            ::pthread_atfork([] { Get().WaitRunning(); }, nullptr, [] { Get().m_Held.store(false); });
            // Nor may the process end under it: the libraries' constructors would run
            // while exit tears down what they use (GLib's type system aborts then).
            std::atexit([] { Get().WaitRunning(); });
            return new BackgroundLoad;
        }();
        return *load;
    }

    void Start() {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Wanted = true;
        if (m_Deferred) {
            m_Pending.store(!m_Started);
            return;
        }
        Launch();
    }

    void Hold() {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Deferred = true;
        m_Held.store(true);
        m_Holder = std::this_thread::get_id();
    }

    void Release() {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Held.store(false);
            if (m_Waiting > 0 && m_Wanted) Launch();
        }
        m_Done.notify_all();
    }

    // Every wrapped call passes here: once the load is over, without the lock. A
    // deferred load starts here. A held one is waited for, except by its holder,
    // and no longer than a start may take: a holder that waits for the caller
    // would otherwise never come back.
    void Wait() {
        if (!m_Running.load() && !m_Held.load() && !m_Pending.load()) return;
        std::unique_lock<std::mutex> guard(m_Lock);
        if (m_Held.load() && m_Holder != std::this_thread::get_id()) {
            ++m_Waiting;
            m_Done.wait_for(guard, kLongestHold, [this] { return !m_Held.load(); });
            --m_Waiting;
        }
        m_Held.store(false);
        if (m_Wanted) Launch();
        m_Done.wait(guard, [this] { return !m_Running.load(); });
    }

private:
    // Only for a load under way: a held one has no thread to wait for.
    void WaitRunning() {
        if (!m_Running.load()) return;
        std::unique_lock<std::mutex> guard(m_Lock);
        m_Done.wait(guard, [this] { return !m_Running.load(); });
    }

    // Under m_Lock.
    void Launch() {
        if (m_Started) return;
        m_Started = true;
        m_Pending.store(false);
        m_Running.store(true);
        // The paths are taken here: the thread may outlive the process's statics.
        std::vector<std::string> paths;
        for (const char* file : kLibraryFiles) paths.push_back(CFFmpegHelper::LibraryPath(file));
        try {
            std::thread([this, paths] { Run(paths); }).detach();
        } catch (const std::system_error&) {
            m_Running.store(false);
        }
    }

    void Run(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            void* library = tsm::os::OpenLibraryTree(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
            if (!library) break;
            ::dlclose(library);
        }
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Running.store(false);
        }
        m_Done.notify_all();
    }

    std::mutex m_Lock;
    std::condition_variable m_Done;
    std::atomic<bool> m_Running{false};
    // Set while a program starts; other threads' calls wait for its end.
    std::atomic<bool> m_Held{false};
    std::thread::id m_Holder;
    int m_Waiting = 0;
    // Once a program held the load, it starts at the first call that needs it.
    bool m_Deferred = false;
    std::atomic<bool> m_Pending{false};
    bool m_Started = false;
    bool m_Wanted = false;
};

}  // namespace

CFFmpegHelper::CFFmpegHelper(bool serverFlag) : m_Server(serverFlag) {}

CFFmpegHelper::~CFFmpegHelper() { FreeLibraries(); }

std::string CFFmpegHelper::GetPathToTranscoders() {
    std::lock_guard<std::mutex> guard(ProcessLock());
    return s_PathToTranscoders;
}

void CFFmpegHelper::SetPathToTranscoders(const std::string& folder) {
    std::lock_guard<std::mutex> guard(ProcessLock());
    s_PathToTranscoders = folder;
}

void CFFmpegHelper::LoadPathToTranscoders(const std::function<std::string()>& readSetting) {
    // Read once per process: later connections keep the folder even when the setting changes.
    std::lock_guard<std::mutex> guard(ProcessLock());
    if (s_PathToTranscoders.empty()) s_PathToTranscoders = readSetting();
}

void CFFmpegHelper::SetLibraryFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(ProcessLock());
    s_LibraryFolder = folder;
    if (!s_LibraryFolder.empty() && s_LibraryFolder.back() != '/') s_LibraryFolder += '/';
}

std::string CFFmpegHelper::LibraryPath(const char* file) {
    std::string folder = GetLibraryFolder();
    if (!folder.empty()) return folder + file;
    folder = tsm::os::GetProgramFolder();
    if (!folder.empty() && ::access((folder + file).c_str(), F_OK) == 0) return folder + file;
    return file;
}

std::string CFFmpegHelper::GetLibraryFolder() {
    std::lock_guard<std::mutex> guard(ProcessLock());
    return s_LibraryFolder;
}

bool CFFmpegHelper::Initialize() {
    if (s_FailInitialize.load()) return false;
    const long long start = tsm::GetTickCount64();
    BackgroundLoad::Get().Wait();
    if (!LoadLibraries() || !LoadFunctions()) return false;
    if (!s_FirstInitialization.exchange(true)) {
        FFMPEG_LOG(FINER, "CFFmpegHelper::Initialize", "Loading FFmpeg libraries and functions took %ld ms",
                   static_cast<long>(tsm::GetTickCount64() - start));
    }
    return true;
}

bool CFFmpegHelper::InitializeLater() {
    if (s_FailInitialize.load()) return false;
    for (const char* file : kLibraryFiles)
        if (!LibraryFileFound(file)) return Initialize();
    BackgroundLoad::Get().Start();
    return true;
}

void CFFmpegHelper::HoldFirstLoad() { BackgroundLoad::Get().Hold(); }

void CFFmpegHelper::ReleaseFirstLoad() { BackgroundLoad::Get().Release(); }

bool CFFmpegHelper::LoadLibraries() {
    for (int library = 0; library < kLibraryCount; ++library) {
        if (m_Libraries[library]) continue;
        // Freeing drops this helper's hold, but the files stay mapped: unloading
        // FFmpeg's tree of dependencies leaks what some of them allocate at load,
        // and loading it again takes far longer than the analyses between reloads.
        m_Libraries[library] =
            ::dlopen(LibraryPath(kLibraryFiles[library]).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!m_Libraries[library]) {
            FFMPEG_LOG(SEVERE, "CFFmpegHelper::LoadLibraries", "Missing %s!", kLibraryFiles[library]);
            return false;
        }
    }
    return true;
}

bool CFFmpegHelper::LoadFunctions() {
    for (int entry = 0; entry < kEntryPointCount; ++entry) {
        if (m_Entries[entry]) continue;
        const EntryPointInfo& info = kEntryPoints[entry];
        // A null handle would make dlsym search the whole process instead.
        if (m_Libraries[info.library]) m_Entries[entry] = ::dlsym(m_Libraries[info.library], info.name);
        if (!m_Entries[entry]) {
            if (!info.required) continue;
            FFMPEG_LOG(SEVERE, "CFFmpegHelper::LoadFunctions", "Unable to load function: %s", info.name);
            return false;
        }
        // Registration happens once per resolution, so again after every reload.
        if (entry == kAvRegisterAll || entry == kAvdeviceRegisterAll || entry == kAvcodecRegisterAll)
            Entry<void (*)()>(static_cast<EntryPoint>(entry))();
    }
    return true;
}

void CFFmpegHelper::FreeLibraries() {
    for (void*& library : m_Libraries) {
        if (library) ::dlclose(library);
        library = nullptr;
    }
    m_Entries.fill(nullptr);
}

void CFFmpegHelper::CheckReload() {
    // A count lost between threads only delays the reload.
    const int limit = s_ReloadLimit.load();
    if (limit <= 0 || s_AnalysisCount.fetch_add(1, std::memory_order_relaxed) + 1 <= limit) return;
    FreeLibraries();
    LoadLibraries();
    LoadFunctions();
    s_AnalysisCount.store(0, std::memory_order_relaxed);
}

void CFFmpegHelper::AppendOutput(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_OutputLock);
    m_Output += text;
}

std::unique_lock<std::recursive_mutex> CFFmpegHelper::CallLock() {
    if (!s_LockCalls.load(std::memory_order_relaxed)) return {};
    return std::unique_lock<std::recursive_mutex>(s_CallLock);
}

int CFFmpegHelper::Reduce(int* num, int* den, int64_t numerator, int64_t denominator, int64_t max) {
    auto lock = CallLock();
    Initialize();
    if (!m_Entries[kAvReduce]) return -1;
    return Entry<decltype(&::av_reduce)>(kAvReduce)(num, den, numerator, denominator, max);
}

int CFFmpegHelper::OpenInput(AVFormatContext** context, const char* url, const AVInputFormat* format,
                             AVDictionary** options) {
    auto lock = CallLock();
    Initialize();
    if (!m_Entries[kAvformatOpenInput]) return -1;
    return Entry<decltype(&::avformat_open_input)>(kAvformatOpenInput)(context, url, format, options);
}

int CFFmpegHelper::FindStreamInfo(AVFormatContext* context, AVDictionary** options) {
    auto lock = CallLock();
    Initialize();
    if (!m_Entries[kAvformatFindStreamInfo]) return -1;
    return Entry<decltype(&::avformat_find_stream_info)>(kAvformatFindStreamInfo)(context, options);
}

namespace {
int StopRequested(void* stop) { return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0; }
}  // namespace

AVFormatContext* CFFmpegHelper::AllocContextForStop() {
    if (!m_RunStop) return nullptr;
    auto lock = CallLock();
    Initialize();
    if (!m_Entries[kAvformatAllocContext]) return nullptr;
    AVFormatContext* context = Entry<decltype(&::avformat_alloc_context)>(kAvformatAllocContext)();
    if (context) context->interrupt_callback = {&StopRequested, const_cast<std::atomic<bool>*>(m_RunStop)};
    return context;
}

void CFFmpegHelper::CloseInput(AVFormatContext** context) {
    auto lock = CallLock();
    Initialize();
    if (m_Entries[kAvformatCloseInput]) Entry<decltype(&::avformat_close_input)>(kAvformatCloseInput)(context);
}

const char* CFFmpegHelper::CodecGetName(int codecID) {
    auto lock = CallLock();
    Initialize();
    if (!m_Entries[kAvcodecGetName]) return nullptr;
    return Entry<decltype(&::avcodec_get_name)>(kAvcodecGetName)(static_cast<AVCodecID>(codecID));
}

AVDictionaryEntry* CFFmpegHelper::DictGet(const AVDictionary* dictionary, const char* key,
                                          const AVDictionaryEntry* previous, int flags) {
    Initialize();
    if (!m_Entries[kAvDictGet]) return nullptr;
    return Entry<decltype(&::av_dict_get)>(kAvDictGet)(dictionary, key, previous, flags);
}

const AVInputFormat* CFFmpegHelper::FindInputFormat(const char* shortName) {
    auto lock = CallLock();
    Initialize();
    if (!m_Entries[kAvFindInputFormat]) return nullptr;
    return Entry<decltype(&::av_find_input_format)>(kAvFindInputFormat)(shortName);
}

int CFFmpegHelper::DictSet(AVDictionary** dictionary, const char* key, const char* value, int flags) {
    auto lock = CallLock();
    Initialize();
    if (!m_Entries[kAvDictSet]) return -1;
    return Entry<decltype(&::av_dict_set)>(kAvDictSet)(dictionary, key, value, flags);
}

void CFFmpegHelper::DictFree(AVDictionary** dictionary) {
    if (!*dictionary) return;
    Initialize();
    if (m_Entries[kAvDictFree]) Entry<decltype(&::av_dict_free)>(kAvDictFree)(dictionary);
}
