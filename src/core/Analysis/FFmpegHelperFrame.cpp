// The thumbnail the ffmpeg program cuts, made through the loaded libraries: the
// same stream, the same frame after an accurate seek, the same conversion by a
// filter graph built as the program builds it, and the same PNG encoder.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "core/Analysis/FFmpegHelperInProcess.h"
#include "core/Analysis/FFmpegHelperInput.h"

namespace tsm::analysis {
namespace {

// The program's choice of a video stream for an image output: the largest
// picture, favouring streams with packets read and default ones; an attached
// picture only when nothing else is there.
int DefaultVideoStream(const AVFormatContext* context) {
    // Stays -1 when no video stream scores above zero; Run then gives up on the file.
    int best = -1;
    // Only a strictly higher score replaces the best, so equal streams resolve to the lower index,
    // and a stream of unknown size (0x0) with neither flag is never picked.
    long long bestScore = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // The cast widens before the multiplication, so huge dimensions cannot overflow an int. A
        // default 640x480 stream scores 307200 + 5000000 = 5307200 and beats a 1920x1080 one
        // without the flag at 2073600; packets already seen outweigh both.
        long long score = static_cast<long long>(stream->codecpar->width) * stream->codecpar->height +
                          100000000LL * !!(stream->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) +
                          5000000LL * !!(stream->disposition & AV_DISPOSITION_DEFAULT);
        // Replaces the whole sum: a 3000x3000 cover gets 1, enough to beat the starting 0 but not
        // a real picture of more than one pixel.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) score = 1;
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The program turns pictures whose stream carries a rotation; that stays its work.
bool Rotated(const CFFmpegCalls& av, const AVStream* stream) {
    const uint8_t* matrix = av.av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return false;
    double theta = -std::round(av.av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)));
    // Brings the whole-degree angle into 0 to 359. For example -90 gives floor(-0.25 + 0.0025) =
    // -1 and becomes 270, while 360 becomes 0.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    return std::fabs(theta) > 1;
}

// Everything of one conversion, freed at the end whichever way it went.
class FrameJob {
public:
    FrameJob(const CFFmpegCalls& av, const StopCheck& stop) : m_Av(av), m_Input(av, stop) {}
    // The body runs before the members are destroyed, so the graph, encoder, frame and packet go
    // while m_Input still exists. Each pointer may be null, since Run can return at any stage.
    ~FrameJob() {
        if (m_Graph) m_Av.avfilter_graph_free(&m_Graph);
        if (m_Encoder) m_Av.avcodec_free_context(&m_Encoder);
        if (m_Frame) m_Av.av_frame_free(&m_Frame);
        if (m_Packet) m_Av.av_packet_free(&m_Packet);
    }
    FrameJob(const FrameJob&) = delete;
    FrameJob& operator=(const FrameJob&) = delete;

    // Serves one conversion per object: the pointers are assigned without freeing earlier values.
    // False leaves the caller to fall back on the program, unless the run was stopped.
    bool Run(const std::string& path, int position, int streamIndex, const std::string& outputPath) {
        if (!m_Input.Open(path, nullptr, std::string())) return false;
        if (position > 0) m_Input.Seek(position);
        AVFormatContext* context = m_Input.Context();
        // An index given by the caller is unchecked until the next line, which also catches the -1
        // of a file without a usable video stream.
        const int stream = streamIndex >= 0 ? streamIndex : DefaultVideoStream(context);
        if (stream < 0 || stream >= static_cast<int>(context->nb_streams)) return false;
        const AVStream* source = m_Source = context->streams[stream];
        if (source->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || Rotated(m_Av, source)) return false;
        // The demuxer can then drop the packets of the other streams instead of handing them over.
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (static_cast<int>(i) != stream) context->streams[i]->discard = AVDISCARD_ALL;
        m_Frame = m_Av.av_frame_alloc();
        m_Packet = m_Av.av_packet_alloc();
        AVCodecContext* decoder = m_Input.OpenDecoder(stream, std::string());
        if (!m_Frame || !m_Packet || !decoder) return false;
        if (!DecodeFirstFrame(decoder, stream, position > 0)) return false;
        if (!Convert(source)) return false;
        return Encode(outputPath);
    }

private:
    // The first frame at or after the input's time zero when it was sought.
    bool DecodeFirstFrame(AVCodecContext* decoder, int stream, bool sought) {
        // True while packets remain. When ReadPacket first returns false, one null packet puts the
        // decoder into draining, and later rounds only collect the frames it still holds.
        bool input = true;
        while (!m_Input.Stopped()) {
            if (input) {
                input = m_Input.ReadPacket(stream, m_Packet);
                // A packet the decoder refuses is skipped, as the program skips it.
                m_Av.avcodec_send_packet(decoder, input ? m_Packet : nullptr);
                if (input) m_Av.av_packet_unref(m_Packet);
            }
            int received;
            while ((received = m_Av.avcodec_receive_frame(decoder, m_Frame)) >= 0) {
                const int64_t time =
                    m_Frame->best_effort_timestamp != AV_NOPTS_VALUE ? m_Frame->best_effort_timestamp : m_Frame->pts;
                m_Frame->pts = time;
                // The container's aspect ratio overrides the coded one.
                if (m_Source->sample_aspect_ratio.num) m_Frame->sample_aspect_ratio = m_Source->sample_aspect_ratio;
                // After a seek to 10 s that lands on a keyframe at 8 s, frames run from -2 s; they
                // must be decoded as references but are dropped until time 0. A frame with no
                // timestamp is dropped too, as its place is unknown. Without a seek the first
                // frame is taken whatever its time.
                if (!sought || (time != AV_NOPTS_VALUE && time >= 0)) return true;
                m_Av.av_frame_unref(m_Frame);
            }
            // EAGAIN asks for another packet. Anything else, including the end of a drained
            // decoder, means no suitable frame will come; looping on would spin until the stop
            // check.
            if (received != AVERROR(EAGAIN)) return false;
        }
        return false;
    }

    // buffer -> format (the encoder's pixel formats) -> buffersink, scaled with
    // the program's default flags by the converter the graph inserts.
    bool Convert(const AVStream* source) {
        const AVCodec* png = m_Av.avcodec_find_encoder(AV_CODEC_ID_PNG);
        if (!png || !png->pix_fmts) return false;
        std::string formats;
        for (const AVPixelFormat* format = png->pix_fmts; *format != AV_PIX_FMT_NONE; ++format) {
            const char* name = m_Av.av_get_pix_fmt_name(*format);
            if (!name) return false;
            formats += (formats.empty() ? "" : "|") + std::string(name);
        }
        AVRational aspect = m_Frame->sample_aspect_ratio;
        // A zero denominator is no valid ratio; 0/1 is FFmpeg's form for an unknown aspect.
        if (!aspect.den) aspect = {0, 1};
        // A 640x360 yuv420p frame gives, for instance,
        // "video_size=640x360:pix_fmt=0:time_base=1/12800:pixel_aspect=1/1". The values come from
        // the decoded frame, since the buffer source must match what is pushed into it.
        std::string arguments = "video_size=" + std::to_string(m_Frame->width) + "x" + std::to_string(m_Frame->height) +
                                ":pix_fmt=" + std::to_string(m_Frame->format) +
                                ":time_base=" + std::to_string(source->time_base.num) + "/" +
                                std::to_string(source->time_base.den) + ":pixel_aspect=" + std::to_string(aspect.num) +
                                "/" + std::to_string(aspect.den);
        const AVRational rate = m_Av.av_guess_frame_rate(m_Input.Context(), const_cast<AVStream*>(source), nullptr);
        if (rate.num && rate.den)
            arguments += ":frame_rate=" + std::to_string(rate.num) + "/" + std::to_string(rate.den);

        m_Graph = m_Av.avfilter_graph_alloc();
        if (!m_Graph) return false;
        // Must be set before the first filter is added to the graph.
        m_Graph->nb_threads = 1;
        // Has to be allocated by FFmpeg, because freeing the graph frees this string as well.
        m_Graph->scale_sws_opts = m_Av.av_strdup("flags=bicubic");
        AVFilterContext* in = nullptr;
        AVFilterContext* format = nullptr;
        AVFilterContext* out = nullptr;
        if (!m_Graph->scale_sws_opts ||
            m_Av.avfilter_graph_create_filter(&in, m_Av.avfilter_get_by_name("buffer"), "in", arguments.c_str(),
                                              nullptr, m_Graph) < 0 ||
            m_Av.avfilter_graph_create_filter(&format, m_Av.avfilter_get_by_name("format"), "format", formats.c_str(),
                                              nullptr, m_Graph) < 0 ||
            m_Av.avfilter_graph_create_filter(&out, m_Av.avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                              m_Graph) < 0 ||
            m_Av.avfilter_link(in, 0, format, 0) < 0 || m_Av.avfilter_link(format, 0, out, 0) < 0 ||
            m_Av.avfilter_graph_config(m_Graph, nullptr) < 0)
            return false;
        // Without the keep-reference flag the source takes over the frame's data and resets
        // m_Frame, which can then receive the filtered picture. The null frame marks the end of
        // input.
        if (m_Av.av_buffersrc_add_frame_flags(in, m_Frame, AV_BUFFERSRC_FLAG_PUSH) < 0 ||
            m_Av.av_buffersrc_add_frame_flags(in, nullptr, 0) < 0 || m_Av.av_buffersink_get_frame(out, m_Frame) < 0)
            return false;
        m_Sink = out;
        return true;
    }

    bool Encode(const std::string& outputPath) {
        const AVCodec* png = m_Av.avcodec_find_encoder(AV_CODEC_ID_PNG);
        m_Encoder = m_Av.avcodec_alloc_context3(png);
        if (!m_Encoder) return false;
        // Size and format are read from the sink, not the decoder, because the graph may have
        // converted the picture.
        m_Encoder->width = m_Av.av_buffersink_get_w(m_Sink);
        m_Encoder->height = m_Av.av_buffersink_get_h(m_Sink);
        m_Encoder->pix_fmt = static_cast<AVPixelFormat>(m_Av.av_buffersink_get_format(m_Sink));
        m_Encoder->sample_aspect_ratio = m_Av.av_buffersink_get_sample_aspect_ratio(m_Sink);
        m_Encoder->time_base = {1, 25};
        // m_Frame holds the filtered picture by now, so these colour properties describe what is
        // really encoded.
        m_Encoder->color_range = m_Frame->color_range;
        m_Encoder->color_primaries = m_Frame->color_primaries;
        m_Encoder->color_trc = m_Frame->color_trc;
        m_Encoder->colorspace = m_Frame->colorspace;
        m_Encoder->chroma_sample_location = m_Frame->chroma_location;
        AVDictionary* options = nullptr;
        m_Av.av_dict_set(&options, "threads", "1", 0);
        const int opened = m_Av.avcodec_open2(m_Encoder, png, &options);
        // avcodec_open2 leaves unused entries in the dictionary, so it is freed before the result
        // is judged.
        m_Av.av_dict_free(&options);
        if (opened < 0) return false;
        // Clears the picture type left from decoding, so the encoder chooses its own.
        m_Frame->pict_type = AV_PICTURE_TYPE_NONE;
        m_Frame->quality = m_Encoder->global_quality;
        // The null frame flushes the encoder, so the packet is due at once instead of more input
        // being asked for.
        if (m_Av.avcodec_send_frame(m_Encoder, m_Frame) < 0 || m_Av.avcodec_send_frame(m_Encoder, nullptr) < 0 ||
            m_Av.avcodec_receive_packet(m_Encoder, m_Packet) < 0)
            return false;
        return WriteFile(outputPath, m_Packet->data, m_Packet->size);
    }

    static bool WriteFile(const std::string& path, const uint8_t* data, int size) {
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (file < 0) return false;
        int written = 0;
        // A write may take only part of the data, so the loop continues from where it stopped. An
        // error leaves written short of size, which counts as failure below.
        while (written < size) {
            const ssize_t step = ::write(file, data + written, static_cast<size_t>(size - written));
            if (step <= 0) break;
            written += static_cast<int>(step);
        }
        // Closed before the size is compared, so the descriptor is released on both paths; some
        // file systems report a failed write only here.
        const bool closed = ::close(file) == 0;
        if (written == size && closed) return true;
        ::unlink(path.c_str());
        return false;
    }

    const CFFmpegCalls& m_Av;
    CInProcessInput m_Input;
    const AVStream* m_Source = nullptr;
    // Holds the decoded picture first, then the filtered one.
    AVFrame* m_Frame = nullptr;
    // Carries the demuxed packets, then the finished PNG.
    AVPacket* m_Packet = nullptr;
    AVFilterGraph* m_Graph = nullptr;
    // Owned by m_Graph and freed with it; set only once Convert has succeeded, so Encode must come
    // after it.
    AVFilterContext* m_Sink = nullptr;
    AVCodecContext* m_Encoder = nullptr;
};

}  // namespace

// The position is in whole seconds, and a negative stream index leaves the choice to
// DefaultVideoStream.
bool WriteThumbnailInProcess(const CFFmpegCalls& av, const std::string& path, int position, int streamIndex,
                             const std::string& outputPath, const StopCheck& stop) {
    FrameJob job(av, stop);
    return job.Run(path, position, streamIndex, outputPath);
}

}  // namespace tsm::analysis
