#include "core/Analysis/FFmpegHelperCalls.h"

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

#include "core/Analysis/FFmpegHelper.h"

extern "C" {
#include <libavfilter/version.h>
}

namespace {

#define TSM_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)
constexpr const char* kCalledLibraryFiles[] = {
    TSM_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    TSM_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
    TSM_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    TSM_SONAME("avfilter", LIBAVFILTER_VERSION_MAJOR),
};
#undef TSM_SONAME

thread_local bool t_Quiet = false;
decltype(&::av_log_default_callback) s_DefaultLog = nullptr;

void ThreadLog(void* context, int level, const char* format, va_list arguments) {
    if (!t_Quiet) s_DefaultLog(context, level, format, arguments);
}

}  // namespace

CFFmpegCalls::QuietThread::QuietThread(bool quiet) : m_Was(t_Quiet) { t_Quiet = quiet; }

CFFmpegCalls::QuietThread::~QuietThread() { t_Quiet = m_Was; }

const CFFmpegCalls* CFFmpegCalls::Get() {
    static const CFFmpegCalls* const calls = [] {
        static CFFmpegCalls table;
        return table.Resolve() ? &table : nullptr;
    }();
    return calls;
}

bool CFFmpegCalls::Resolve() {
    // Never closed: the helpers load the same files without ever unmapping them,
    // so these addresses stay valid across their reloads.
    void* libraries[std::size(kCalledLibraryFiles)] = {};
    for (size_t i = 0; i < std::size(kCalledLibraryFiles); ++i) {
        libraries[i] =
            ::dlopen(CFFmpegHelper::LibraryPath(kCalledLibraryFiles[i]).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!libraries[i]) return false;
    }
    bool complete = true;
#define TSM_FFMPEG_CALL_RESOLVE(name, library)                                      \
    name = reinterpret_cast<decltype(&::name)>(::dlsym(libraries[library], #name)); \
    complete = complete && name != nullptr;
    TSM_FFMPEG_CALLS(TSM_FFMPEG_CALL_RESOLVE)
#undef TSM_FFMPEG_CALL_RESOLVE
    if (!complete) return false;
    // Nothing else of the process sets a log callback: this one passes every
    // message on to FFmpeg's own output unless its thread asked for quiet.
    s_DefaultLog = av_log_default_callback;
    av_log_set_callback(&ThreadLog);
    return true;
}
