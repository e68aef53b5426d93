// Stream information of a media file for the library: container, duration, bit
// rate, type and one record per audio, video and subtitle stream.
#include <memory>

#include "core/Analysis/DVD.h"
#include "core/Analysis/DVDFiles.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/FFmpegLog.h"
#include "core/Records/DBFuncsExtensions.h"
#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBFuncsLanguage.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

namespace {

// Shared by the log entries of GetFileInformation, so that a file's start, failure and end can be
// found under one name.
constexpr const char* kFileInformationMethod = "CFFmpegHelper::GetFileInformation";

// Bits per sample of the PCM codes whose bit rate follows from the sample rate.
int PCMBits(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S16BE:
        case AV_CODEC_ID_PCM_U16LE:
        case AV_CODEC_ID_PCM_U16BE:
        case AV_CODEC_ID_PCM_S16LE_PLANAR:
            return 16;
        case AV_CODEC_ID_PCM_S8:
        case AV_CODEC_ID_PCM_U8:
        case AV_CODEC_ID_PCM_MULAW:
        case AV_CODEC_ID_PCM_ALAW:
            return 8;
        case AV_CODEC_ID_PCM_S32LE:
        case AV_CODEC_ID_PCM_S32BE:
        case AV_CODEC_ID_PCM_U32LE:
        case AV_CODEC_ID_PCM_U32BE:
            return 32;
        case AV_CODEC_ID_PCM_S24LE:
        case AV_CODEC_ID_PCM_S24BE:
        case AV_CODEC_ID_PCM_U24LE:
        case AV_CODEC_ID_PCM_U24BE:
        case AV_CODEC_ID_PCM_S24DAUD:
            return 24;
        default:
            // Zero tells FillAudioStream to leave the bit rate as the container gave it.
            return 0;
    }
}

// Frames per second times 1000, truncated; 0 when neither rate is known.
int FrameRate(const AVStream* stream) {
    AVRational rate = stream->avg_frame_rate;
    // The average rate is preferred; the base rate steps in when the average is unset. Testing
    // both terms also keeps a zero denominator out of the division below.
    if (rate.num == 0 || rate.den == 0) rate = stream->r_frame_rate;
    if (rate.num == 0 || rate.den == 0) return 0;
    // 24000/1001 becomes 23976 and 25/1 becomes 25000.
    return static_cast<int>(static_cast<double>(rate.num) / rate.den * 1000.0);
}

}  // namespace

// Sets the fields that every kind of stream has. It must run before FillAudioStream, which tests
// the bit rate stored here.
void CFFmpegHelper::FillStream(const AVStream* stream, CDBStream& record) {
    const AVCodecParameters* codec = stream->codecpar;
    const char* name = CodecGetName(codec->codec_id);
    // A null name must not reach the string assignment, so it becomes an empty text.
    record.Codec = name ? name : "";
    record.CodecID = codec->codec_id;
    record.Bitrate = static_cast<int>(codec->bit_rate);
    record.Level = codec->level;
    record.Profile = codec->profile;
    // The codec flags live in decoder contexts, which a probe no longer keeps; a
    // fresh context holds 0 in both.
    record.Flags = 0;
    record.Flags2 = 0;
    // The number within the container, counting streams of every kind, so it can differ from the
    // record's place in its own list.
    record.StreamIndex = stream->index;
}

// Copies the stream's own tags, as opposed to those of the container, which GetFileMetadata reads.
void CFFmpegHelper::FillStreamTags(const AVStream* stream, CDBStream& record) {
    record.FourCCTag = static_cast<int>(stream->codecpar->codec_tag);
    record.StreamDisposition = stream->disposition;
    const AVDictionaryEntry* tag = nullptr;
    while ((tag = DictGet(stream->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        if (!tag->value || !*tag->value) continue;
        // The first title that is not empty wins, whereas a later language tag replaces an earlier
        // one.
        if (tsm::str::EqualsNoCase(tag->key, "title") && record.Description.empty()) record.Description = tag->value;
        if (tsm::str::EqualsNoCase(tag->key, "language")) record.StreamLanguage = tag->value;
    }
}

void CFFmpegHelper::FillAudioStream(const AVStream* stream, CDBStream& record) {
    const AVCodecParameters* codec = stream->codecpar;
    // Type 10 marks audio, both on a stream record here and on a whole file in GetFileInformation.
    record.Type = 10;
    record.Channels = codec->ch_layout.nb_channels;
    record.Samplerate = codec->sample_rate;
    record.SampleFormat = codec->format;
    const int bits = PCMBits(codec->codec_id);
    // Steps in only when the container gave no rate: 44100 Hz with 2 channels of 16 bits gives
    // 1411200 bits per second.
    if (record.Bitrate == 0 && bits)
        record.Bitrate = static_cast<int>(static_cast<int64_t>(codec->sample_rate) * record.Channels * bits);
}

void CFFmpegHelper::FillVideoStream(const AVStream* stream, CDBStream& record) {
    const AVCodecParameters* codec = stream->codecpar;
    record.Type = 11;
    record.Width = codec->width;
    record.Height = codec->height;
    record.Framerate = FrameRate(stream);
    // The display aspect ratio; the products are taken in 64 bits, as a large
    // sample aspect ratio would overflow 32.
    AVRational sample = {0, 1};
    // The container's ratio wins when it is set and differs from the codec's; when both are equal,
    // the codec's serves as well. If neither is set, the sample ratio stays 0 and the record's
    // aspect fields are not touched.
    if (stream->sample_aspect_ratio.num != 0 && av_cmp_q(stream->sample_aspect_ratio, codec->sample_aspect_ratio) != 0)
        sample = stream->sample_aspect_ratio;
    else if (codec->sample_aspect_ratio.num != 0)
        sample = codec->sample_aspect_ratio;
    if (sample.num != 0) {
        // 720x576 with a sample ratio of 16:15 gives 11520:8640, which reduces to 4:3. The limit
        // caps both terms at 1048576, so a ratio that does not fit is approximated.
        Reduce(&record.AspectRatioNum, &record.AspectRatioDen, static_cast<int64_t>(codec->width) * sample.num,
               static_cast<int64_t>(codec->height) * sample.den, 1024 * 1024);
    }
    record.PixelFormat = codec->format;
}

// Opens and checks the file, copies the container's values and tags, then builds one record per
// audio, video or subtitle stream and settles the file's type last. Type is cleared first and set
// only at the end, so it is 0 after every false result.
bool CFFmpegHelper::GetFileInformation(std::string path, bool readMetadata, CDBItemFile* file, int) {
    FFMPEG_LOG(INFO, kFileInformationMethod, "Starting to get FFmpeg information for: %s", path.c_str());
    file->Type = 0;
    AVFormatContext* context = OpenMediaFile(path, ProbeOptions::fileInformation, kFileInformationMethod);
    if (!context) return false;

    // A weak detection would describe a file as something it is not.
    if (context->probe_score > 0 && context->probe_score < 20) {
        // Scores from 1 to 19 end here, 20 is enough, and 0 passes. The check sits before the
        // stream probing, so a rejected file costs no further reading and no field but Type has
        // changed.
        FFMPEG_LOG(SEVERE, kFileInformationMethod, "FFmpeg: Format not detected reliably in file (%d): %s",
                   context->probe_score, path.c_str());
        CloseInput(&context);
        CheckReload();
        return false;
    }
    // This demuxer is turned down whatever its score.
    if (context->iformat && tsm::str::EqualsNoCase(context->iformat->name, "adp")) {
        FFMPEG_LOG(SEVERE, kFileInformationMethod, "FFmpeg: Format not detected reliably in file: %s", path.c_str());
        CloseInput(&context);
        CheckReload();
        return false;
    }
    // A failure has already closed the context and run CheckReload.
    if (!ReadStreamInformation(context, kFileInformationMethod, true)) return false;

    // A container name set by the caller is kept.
    if (file->Container.empty() && context->iformat) file->Container = context->iformat->name;
    // In microseconds, FFmpeg's AV_TIME_BASE units. The marker for an unknown duration is a huge
    // negative number, so it is stored as 0.
    file->Duration = context->duration == AV_NOPTS_VALUE ? 0 : context->duration;
    file->Bitrate = static_cast<int>(context->bit_rate);
    if (readMetadata && context->metadata) GetFileMetadata(context->metadata, file);

    // A title set's VOB file takes its audio languages from the disc's IFO files.
    const std::string extension = tsm::path::Extension(path);
    // The movie pointer refers to an object that dvd owns, so dvd has to live until the stream
    // loop is done.
    CDVD::CDVD dvd;
    const CDVD::CMovie* movie = nullptr;
    // The result can be ignored: without a matching title movie stays null, and the languages from
    // the stream tags stand.
    if (tsm::str::EqualsNoCase(extension, ".VOB")) GetDVDTitle(path, dvd, movie);

    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!stream) continue;
        auto record = std::make_unique<CDBStream>();
        FillStream(stream, *record);
        FillStreamTags(stream, *record);
        switch (stream->codecpar->codec_type) {
            case AVMEDIA_TYPE_AUDIO:
                FillAudioStream(stream, *record);
                if (movie) {
                    for (const CDVD::CAudioStream& audio : movie->Audio.Streams) {
                        // The disc's substream number is compared with the stream's id in the
                        // container, not with its index. The first match ends the search and
                        // overrides the language that FillStreamTags found.
                        if (audio.SubstreamID != stream->id) continue;
                        record->StreamLanguage = CDBFuncsLanguage::GetLanguageCodeFromName(audio.Language);
                        break;
                    }
                }
                file->AudioStreams.push_back(std::move(record));
                break;
            case AVMEDIA_TYPE_VIDEO:
                FillVideoStream(stream, *record);
                file->VideoStreams.push_back(std::move(record));
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                // Subtitles need no fields beyond the common ones and their type.
                record->Type = 14;
                file->SubtitleStreams.push_back(std::move(record));
                break;
            default:
                // Data streams, attachments and the like get no entry; their record is freed at
                // the end of the turn.
                break;
        }
    }
    // Nothing below reads the context or its streams, so one close serves both the failure and the
    // success that follow.
    CloseInput(&context);

    // A file with nothing but subtitles fails here, although its subtitle records and container
    // values remain in the file record.
    if (file->AudioStreams.empty() && file->VideoStreams.empty()) {
        FFMPEG_LOG(SEVERE, kFileInformationMethod, "Unknown file type - no streams found!");
        CheckReload();
        return false;
    }
    // A picture in a music file (a cover) does not make it a video.
    if (file->VideoStreams.empty())
        file->Type = 10;
    else
        file->Type = CDBFuncsFormat::IsExtensionInList(extension, CDBFuncsExtensions::s_AudioExtensions) ? 10 : 11;
    FFMPEG_LOG(INFO, kFileInformationMethod, "Finished getting FFmpeg information for: %s", path.c_str());
    CheckReload();
    return true;
}

// Takes the title set number from the file name and looks for the movie of that number on the disc
// structure in the same folder. The movie is null whenever the answer is false.
bool CFFmpegHelper::GetDVDTitle(const std::string& path, CDVD::CDVD& dvd, const CDVD::CMovie*& movie) {
    movie = nullptr;
    std::string name = path;
    tsm::path::StripPath(name);
    // "VTS_" as written, then one or two digits.
    if (!tsm::str::StartsWith(name, "VTS_")) return false;
    // "VTS_01_1.VOB" gives 1 and "VTS_12_3.VOB" gives 12; reading stops after two digits or at the
    // first other character.
    int number = 0;
    size_t digits = 0;
    while (digits < 2 && 4 + digits < name.size() && name[4 + digits] >= '0' && name[4 + digits] <= '9')
        number = number * 10 + (name[4 + digits++] - '0');
    // No digit at all, or the number 0 as in "VTS_00_0.VOB", names no title set to look for.
    if (digits == 0 || number <= 0) return false;

    std::string folder = path;
    tsm::path::RemoveFileSpec(folder);
    // A lone VOB file outside a disc folder stops here, before any disc data is read.
    if (CDVD::CFolderListing(folder).Find("VIDEO_TS.IFO").empty()) return false;
    if (!dvd.SetPath(folder) || !dvd.ReadVideoManager()) return false;
    dvd.ReadTitleSets();
    for (const auto& title : dvd.GetMovies()) {
        if (title->GetTitleSetNumber() != number) continue;
        // Borrowed from dvd, not handed over. If several movies share the title set, the first one
        // listed is taken.
        movie = title.get();
        return true;
    }
    return false;
}
