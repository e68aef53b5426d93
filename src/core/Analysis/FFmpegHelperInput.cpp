/*
 * Opens one local file, optionally moves its starting point, opens one decoder and hands out a
 * single stream's packets with shifted timestamps. Open must succeed before Seek, OpenDecoder or
 * ReadPacket, which use the context without checking it. The time zero set by Open and moved by
 * Seek is what ReadPacket subtracts, so a Seek has to come before the reading.
 */
#include "core/Analysis/FFmpegHelperInput.h"

#include <vector>

namespace tsm::analysis {

// Either pointer may still be null: Open can fail before a context exists, and a decoder is made
// only on request.
CInProcessInput::~CInProcessInput() {
    if (m_Decoder) m_Av.avcodec_free_context(&m_Decoder);
    if (m_Context) m_Av.avformat_close_input(&m_Context);
}

// FFmpeg polls this during blocking work; a 1 makes the running call give up with an error.
int CInProcessInput::Interrupt(void* input) { return static_cast<CInProcessInput*>(input)->Stopped() ? 1 : 0; }

bool CInProcessInput::Open(const std::string& path, const char* format, const std::string& subtitleCharset) {
    const AVInputFormat* forced = nullptr;
    if (format && !(forced = m_Av.av_find_input_format(format))) return false;
    m_Context = m_Av.avformat_alloc_context();
    if (!m_Context) return false;
    // Set before the open so that the open itself can be stopped. The context keeps this object's
    // address, so the object must stay where it is.
    m_Context->interrupt_callback = {&CInProcessInput::Interrupt, this};
    AVDictionary* options = nullptr;
    m_Av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    m_Av.av_dict_set(&options, "scan_all_pmts", "1", 0);
    const std::string url = "file:" + path;
    // A failed open frees the context itself.
    const int opened = m_Av.avformat_open_input(&m_Context, url.c_str(), forced, &options);
    m_Av.av_dict_free(&options);
    if (opened < 0) return false;

    // One dictionary per stream known now. Probing may add streams, so the freeing loop below
    // walks this vector and not nb_streams.
    std::vector<AVDictionary*> streamOptions(m_Context->nb_streams, nullptr);
    for (unsigned i = 0; i < m_Context->nb_streams; ++i)
        if (!subtitleCharset.empty() && m_Context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            m_Av.av_dict_set(&streamOptions[i], "sub_charenc", subtitleCharset.c_str(), 0);
    const int found = m_Av.avformat_find_stream_info(m_Context, streamOptions.empty() ? nullptr : streamOptions.data());
    for (AVDictionary*& dictionary : streamOptions) m_Av.av_dict_free(&dictionary);
    if (found < 0) return false;
    // Without a known start time the zero stays at 0.
    if (m_Context->start_time != AV_NOPTS_VALUE) m_Zero = m_Context->start_time;
    return true;
}

void CInProcessInput::Seek(int seconds) {
    // The position counts from the input's own start: a start time of 1400000 and 10 seconds give
    // 11400000.
    const int64_t timestamp = m_Zero + static_cast<int64_t>(seconds) * AV_TIME_BASE;
    int64_t target = timestamp;
    // Decoders that delay frames get a little lead before the position.
    if (!(m_Context->iformat->flags & AVFMT_SEEK_TO_PTS)) {
        for (unsigned i = 0; i < m_Context->nb_streams; ++i)
            if (m_Context->streams[i]->codecpar->video_delay) {
                // Integer arithmetic: 3000000 / 23 is 130434 microseconds. One delaying stream is
                // enough, and the lead is taken once.
                target -= 3 * AV_TIME_BASE / 23;
                break;
            }
    }
    // A failed seek leaves the input at its start; the frames before the position
    // are dropped all the same.
    m_Av.avformat_seek_file(m_Context, -1, INT64_MIN, target, target, 0);
    // The requested position, not the earlier target, so packets from before it come out with
    // negative timestamps.
    m_Zero = timestamp;
}

AVCodecContext* CInProcessInput::OpenDecoder(int stream, const std::string& subtitleCharset) {
    const AVStream* source = m_Context->streams[stream];
    const AVCodec* codec = m_Av.avcodec_find_decoder(source->codecpar->codec_id);
    // One decoder per input: a second call gets null, even after a failed first one.
    if (!codec || m_Decoder) return nullptr;
    m_Decoder = m_Av.avcodec_alloc_context3(codec);
    if (!m_Decoder || m_Av.avcodec_parameters_to_context(m_Decoder, source->codecpar) < 0) return nullptr;
    if (source->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) m_Decoder->framerate = source->avg_frame_rate;
    // The decoder needs this to turn packet timestamps into the AV_TIME_BASE units of a subtitle's
    // pts.
    m_Decoder->pkt_timebase = source->time_base;
    AVDictionary* options = nullptr;
    // One thread: the analysis already runs several files at once. Threading
    // changes no decoded picture.
    m_Av.av_dict_set(&options, "threads", "1", 0);
    if (!subtitleCharset.empty()) m_Av.av_dict_set(&options, "sub_charenc", subtitleCharset.c_str(), 0);
    const int opened = m_Av.avcodec_open2(m_Decoder, codec, &options);
    m_Av.av_dict_free(&options);
    return opened < 0 ? nullptr : m_Decoder;
}

bool CInProcessInput::ReadPacket(int stream, AVPacket* packet) {
    const AVRational timeBase = m_Context->streams[stream]->time_base;
    // With the zero at 10000000 and a time base of 1/90000 the offset is -900000.
    const int64_t offset = m_Av.av_rescale_q(-m_Zero, AV_TIME_BASE_Q, timeBase);
    while (!Stopped() && m_Av.av_read_frame(m_Context, packet) >= 0) {
        if (packet->stream_index == stream) {
            // AV_NOPTS_VALUE is a marker, not a time; adding to it would make it look like a real
            // timestamp.
            if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
            if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
            return true;
        }
        // Other streams' packets are released before the next read reuses the packet; a returned
        // one is the caller's to release.
        m_Av.av_packet_unref(packet);
    }
    return false;
}

}  // namespace tsm::analysis
