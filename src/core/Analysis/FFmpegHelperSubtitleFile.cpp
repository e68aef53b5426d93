// The ASS file the ffmpeg program converts subtitles into, made through the
// loaded libraries: the program's demuxer options and stream, its decoder
// options, its retiming of every subtitle, the ASS encoder and the ASS muxer.
#include <unistd.h>

#include <string>
#include <vector>

#include "core/Analysis/FFmpegHelperInProcess.h"
#include "core/Analysis/FFmpegHelperInput.h"

namespace tsm::analysis {
namespace {

// The program's buffer for one encoded subtitle.
constexpr int kEncodedLimit = 1024 * 1024;

// The program's first subtitle stream that converts to text.
int DefaultSubtitleStream(const CFFmpegCalls& av, const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        const AVCodecDescriptor* descriptor = av.avcodec_descriptor_get(parameters->codec_id);
        // Anything else (pictures, unknown kinds) stays the program's to judge.
        return descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) ? static_cast<int>(i) : -1;
    }
    return -1;
}

class SubtitleJob {
public:
    SubtitleJob(const CFFmpegCalls& av, const StopCheck& stop) : m_Av(av), m_Input(av, stop) {}
    ~SubtitleJob() {
        if (m_Output) {
            if (m_Output->pb) m_Av.avio_closep(&m_Output->pb);
            m_Av.avformat_free_context(m_Output);
        }
        if (m_Encoder) m_Av.avcodec_free_context(&m_Encoder);
        if (m_Packet) m_Av.av_packet_free(&m_Packet);
        if (m_Encoded) m_Av.av_free(m_Encoded);
    }
    SubtitleJob(const SubtitleJob&) = delete;
    SubtitleJob& operator=(const SubtitleJob&) = delete;

    bool Run(const std::string& path, const char* format, const std::string& charset, int streamIndex,
             const std::string& outputPath) {
        if (!m_Input.Open(path, format, charset)) return false;
        AVFormatContext* context = m_Input.Context();
        const int stream = streamIndex >= 0 ? streamIndex : DefaultSubtitleStream(m_Av, context);
        if (stream < 0 || stream >= static_cast<int>(context->nb_streams) ||
            context->streams[stream]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
            return false;
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (static_cast<int>(i) != stream) context->streams[i]->discard = AVDISCARD_ALL;
        AVCodecContext* decoder = m_Input.OpenDecoder(stream, charset);
        m_Packet = m_Av.av_packet_alloc();
        m_Encoded = static_cast<uint8_t*>(m_Av.av_malloc(kEncodedLimit));
        if (!decoder || !m_Packet || !m_Encoded || !OpenOutput(decoder, context->streams[stream], outputPath))
            return false;
        while (m_Input.ReadPacket(stream, m_Packet)) {
            const bool converted = Convert(decoder);
            m_Av.av_packet_unref(m_Packet);
            if (!converted) return false;
        }
        // Text decoders hold nothing back, so the end needs no flush.
        return !m_Input.Stopped() && m_Av.av_write_trailer(m_Output) >= 0 && m_Av.avio_closep(&m_Output->pb) >= 0;
    }

private:
    bool OpenOutput(const AVCodecContext* decoder, const AVStream* source, const std::string& outputPath) {
        const AVCodec* ass = m_Av.avcodec_find_encoder(AV_CODEC_ID_ASS);
        if (!ass || !decoder->subtitle_header) return false;
        m_Encoder = m_Av.avcodec_alloc_context3(ass);
        if (!m_Encoder) return false;
        m_Encoder->time_base = AV_TIME_BASE_Q;
        m_Encoder->width = source->codecpar->width;
        m_Encoder->height = source->codecpar->height;
        // The encoder reads the header as a C string.
        m_Encoder->subtitle_header = static_cast<uint8_t*>(m_Av.av_malloc(decoder->subtitle_header_size + 1));
        if (!m_Encoder->subtitle_header) return false;
        std::copy(decoder->subtitle_header, decoder->subtitle_header + decoder->subtitle_header_size,
                  m_Encoder->subtitle_header);
        m_Encoder->subtitle_header[decoder->subtitle_header_size] = 0;
        m_Encoder->subtitle_header_size = decoder->subtitle_header_size;
        if (m_Av.avcodec_open2(m_Encoder, ass, nullptr) < 0) return false;

        if (m_Av.avformat_alloc_output_context2(&m_Output, nullptr, "ass", outputPath.c_str()) < 0) return false;
        AVStream* stream = m_Av.avformat_new_stream(m_Output, nullptr);
        if (!stream || m_Av.avcodec_parameters_from_context(stream->codecpar, m_Encoder) < 0) return false;
        stream->time_base = m_Encoder->time_base;
        return m_Av.avio_open(&m_Output->pb, outputPath.c_str(), AVIO_FLAG_WRITE) >= 0 &&
               m_Av.avformat_write_header(m_Output, nullptr) >= 0;
    }

    // One packet: decoded, its display times folded into its timestamp, encoded
    // and written. A subtitle without a timestamp is left out, as the program leaves it.
    bool Convert(AVCodecContext* decoder) {
        AVSubtitle subtitle{};
        int got = 0;
        // A packet that does not decode is skipped, as the program skips it.
        if (m_Av.avcodec_decode_subtitle2(decoder, &subtitle, &got, m_Packet) < 0 || !got) return true;
        bool written = true;
        if (subtitle.num_rects > 0 && subtitle.pts != AV_NOPTS_VALUE) {
            subtitle.pts += m_Av.av_rescale_q(subtitle.start_display_time, {1, 1000}, AV_TIME_BASE_Q);
            subtitle.end_display_time -= subtitle.start_display_time;
            subtitle.start_display_time = 0;
            const int size = m_Av.avcodec_encode_subtitle(m_Encoder, m_Encoded, kEncodedLimit, &subtitle);
            written = size >= 0 && Write(subtitle, size);
        }
        m_Av.avsubtitle_free(&subtitle);
        return written;
    }

    bool Write(const AVSubtitle& subtitle, int size) {
        AVPacket* packet = m_Av.av_packet_alloc();
        if (!packet) return false;
        packet->data = m_Encoded;
        packet->size = size;
        packet->pts = subtitle.pts;
        packet->dts = subtitle.pts;
        packet->duration = m_Av.av_rescale_q(subtitle.end_display_time, {1, 1000}, AV_TIME_BASE_Q);
        m_Av.av_packet_rescale_ts(packet, AV_TIME_BASE_Q, m_Output->streams[0]->time_base);
        // The muxer copies unowned data before it keeps a packet.
        const bool written = m_Av.av_interleaved_write_frame(m_Output, packet) >= 0;
        m_Av.av_packet_free(&packet);
        return written;
    }

    const CFFmpegCalls& m_Av;
    CInProcessInput m_Input;
    AVPacket* m_Packet = nullptr;
    uint8_t* m_Encoded = nullptr;
    AVCodecContext* m_Encoder = nullptr;
    AVFormatContext* m_Output = nullptr;
};

}  // namespace

bool WriteSubtitlesInProcess(const CFFmpegCalls& av, const std::string& path, const char* format,
                             const std::string& charset, int streamIndex, const std::string& outputPath,
                             const StopCheck& stop) {
    bool written = false;
    {
        SubtitleJob job(av, stop);
        written = job.Run(path, format, charset, streamIndex, outputPath);
    }
    if (!written) ::unlink(outputPath.c_str());
    return written;
}

}  // namespace tsm::analysis
