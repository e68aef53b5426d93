#pragma once
// The FFmpeg entry points the in-process thumbnails and subtitle conversions use,
// resolved by name from the libraries the helper loads (and libavfilter, which
// libavdevice already maps). Only the analysis' own sources include this header:
// it pulls FFmpeg's headers in.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

// name, library (0 avcodec, 1 avformat, 2 avutil, 3 avfilter)
#define TSM_FFMPEG_CALLS(X)               \
    X(avcodec_find_decoder, 0)            \
    X(avcodec_find_encoder, 0)            \
    X(avcodec_alloc_context3, 0)          \
    X(avcodec_free_context, 0)            \
    X(avcodec_parameters_to_context, 0)   \
    X(avcodec_parameters_from_context, 0) \
    X(avcodec_open2, 0)                   \
    X(avcodec_send_packet, 0)             \
    X(avcodec_receive_frame, 0)           \
    X(avcodec_send_frame, 0)              \
    X(avcodec_receive_packet, 0)          \
    X(avcodec_decode_subtitle2, 0)        \
    X(avcodec_encode_subtitle, 0)         \
    X(avsubtitle_free, 0)                 \
    X(avcodec_descriptor_get, 0)          \
    X(av_packet_rescale_ts, 0)            \
    X(av_packet_alloc, 0)                 \
    X(av_packet_free, 0)                  \
    X(av_packet_unref, 0)                 \
    X(avformat_alloc_context, 1)          \
    X(avformat_open_input, 1)             \
    X(avformat_find_stream_info, 1)       \
    X(avformat_close_input, 1)            \
    X(avformat_seek_file, 1)              \
    X(av_read_frame, 1)                   \
    X(av_guess_frame_rate, 1)             \
    X(av_stream_get_side_data, 1)         \
    X(av_find_input_format, 1)            \
    X(avformat_alloc_output_context2, 1)  \
    X(avformat_new_stream, 1)             \
    X(avformat_write_header, 1)           \
    X(av_interleaved_write_frame, 1)      \
    X(av_write_trailer, 1)                \
    X(avformat_free_context, 1)           \
    X(avio_open, 1)                       \
    X(avio_closep, 1)                     \
    X(av_frame_alloc, 2)                  \
    X(av_frame_free, 2)                   \
    X(av_frame_unref, 2)                  \
    X(av_dict_set, 2)                     \
    X(av_dict_free, 2)                    \
    X(av_strdup, 2)                       \
    X(av_malloc, 2)                       \
    X(av_free, 2)                         \
    X(av_display_rotation_get, 2)         \
    X(av_rescale_q, 2)                    \
    X(av_opt_set_int, 2)                  \
    X(av_log_set_callback, 2)             \
    X(av_log_default_callback, 2)         \
    X(av_get_pix_fmt_name, 2)             \
    X(avfilter_get_by_name, 3)            \
    X(avfilter_graph_alloc, 3)            \
    X(avfilter_graph_free, 3)             \
    X(avfilter_graph_create_filter, 3)    \
    X(avfilter_link, 3)                   \
    X(avfilter_graph_config, 3)           \
    X(av_buffersrc_add_frame_flags, 3)    \
    X(av_buffersink_get_frame, 3)         \
    X(av_buffersink_get_format, 3)        \
    X(av_buffersink_get_w, 3)             \
    X(av_buffersink_get_h, 3)             \
    X(av_buffersink_get_sample_aspect_ratio, 3)

class CFFmpegCalls {
public:
    // The process's table, resolved at the first call; null when a library or an
    // entry point is missing (the callers then run the ffmpeg program).
    static const CFFmpegCalls* Get();

#define TSM_FFMPEG_CALL_MEMBER(name, library) decltype(&::name) name = nullptr;
    TSM_FFMPEG_CALLS(TSM_FFMPEG_CALL_MEMBER)
#undef TSM_FFMPEG_CALL_MEMBER

    // Silences FFmpeg's messages on this thread while it lives, as the program's
    // never reach the process's output; other threads keep theirs.
    class QuietThread {
    public:
        explicit QuietThread(bool quiet);
        ~QuietThread();
        QuietThread(const QuietThread&) = delete;
        QuietThread& operator=(const QuietThread&) = delete;

    private:
        bool m_Was;
    };

private:
    bool Resolve();
};
