#pragma once
// A media file opened through the loaded libraries the way the ffmpeg program
// opens its input, with the program's timestamp offset; owns every context it
// hands out. Used by the analysis' in-process conversions only.

#include <string>

#include "core/Analysis/FFmpegHelperCalls.h"
#include "core/Analysis/FFmpegHelperInProcess.h"

namespace tsm::analysis {

class CInProcessInput {
public:
    CInProcessInput(const CFFmpegCalls& av, const StopCheck& stop) : m_Av(av), m_Stop(stop) {}
    ~CInProcessInput();
    CInProcessInput(const CInProcessInput&) = delete;
    CInProcessInput& operator=(const CInProcessInput&) = delete;

    // "file:<path>" through the file protocol alone, with the program's input
    // options; a subtitle character set goes to the subtitle streams' probing.
    bool Open(const std::string& path, const char* format, const std::string& subtitleCharset);
    // The program's "-ss": to the keyframe at or before the position, which from
    // now on counts as the input's time zero (frames before it are the caller's to drop).
    void Seek(int seconds);
    AVFormatContext* Context() const { return m_Context; }

    // A decoder for the stream, set up as the program sets it up; null on failure.
    AVCodecContext* OpenDecoder(int stream, const std::string& subtitleCharset);
    // The next packet of that stream, its timestamps moved by the program's
    // offset; false at the end of the input, which a read error also is.
    bool ReadPacket(int stream, AVPacket* packet);
    bool Stopped() const { return m_Stop && m_Stop(); }

private:
    static int Interrupt(void* input);

    const CFFmpegCalls& m_Av;
    const StopCheck& m_Stop;
    AVFormatContext* m_Context = nullptr;
    AVCodecContext* m_Decoder = nullptr;
    // In AV_TIME_BASE units: where the input's time zero lies.
    int64_t m_Zero = 0;
};

}  // namespace tsm::analysis
