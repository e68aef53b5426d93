// Subtitles of a transcode: dropped, copied, added from a file, overlaid from a
// picture stream, or rendered from the library's text with the device's style.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBFuncsText.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "core/Transcoder/TranscoderCommandLineParts.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/StringConverter.h"
#include "platform/runtime/StringUtil.h"

using namespace tsm::transcoder;

CTranscoder::Arguments CTranscoder::BuildCommandLineFFmpegSubtitle(const CDevicesFormatChoice& choice,
                                                                   bool& filterGraph) {
    filterGraph = false;
    const std::string& mode = choice.Subtitle.Codec;
    if (choice.Subtitle.ID <= 0) return {"-sn"};
    if (tsm::str::EqualsNoCase(mode, "drop") || tsm::str::EqualsNoCase(mode, "libass")) return {"-sn"};
    if (tsm::str::EqualsNoCase(mode, "embed")) return {};
    const std::unique_ptr<CDBStream> subtitle =
        ReadStream(choice.Subtitle.ID, "CTranscoder::BuildCommandLineFFmpegSubtitle");
    if (!subtitle) return {};
    if (tsm::str::EqualsNoCase(mode, "burn")) {
        std::unique_ptr<CDBStream> video;
        CDB::GetDB(m_bServer)->GetStream(choice.Video.StreamID, video);
        if (!video) return {};
        filterGraph = true;
        return {
            "-filter_complex",
            tsm::str::Format("[0:%d][0:%d]overlay,yadif,format=yuv420p[v]", video->StreamIndex, subtitle->StreamIndex),
            "-map", "[v]"};
    }
    return {"-c:s", "copy", "-map", "0:" + std::to_string(subtitle->StreamIndex)};
}

std::string CTranscoder::GetEmbeddedSubtitleFile(const CDevicesFormatChoice& choice) {
    if (choice.Subtitle.ID <= 0) return std::string();
    std::unique_ptr<CDBSubtitle> subtitle;
    CDB::GetDB(m_bServer)->GetSubtitle(choice.Subtitle.ID, subtitle);
    if (!subtitle) return std::string();
    if (subtitle->SubtitleFile.empty()) {
        TRANSCODER_LOG(WARNING, "CTranscoder::GetFileInputPath", "Subtitle %lld has no file to embed",
                       choice.Subtitle.ID);
        return std::string();
    }
    return subtitle->SubtitleFile;
}

namespace {

std::string Escape(const std::string& text, const char* special) {
    std::string escaped;
    for (char c : text) {
        if (std::strchr(special, c)) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Writes the bytes to a new file of the private temporary folder; "" on failure.
std::string WriteTempSubtitle(long long fileID, long long subtitleID, const char* bytes, size_t length) {
    constexpr const char* kMethod = "CTranscoder::BuildCommandLineFFmpegSubtitle";
    // Each transcode has a file of its own: two renderers may render one subtitle at once.
    const std::string path =
        tsm::os::TempFolder::CreateTempFile(tsm::str::Format("TSM_%lld_%lld_", fileID, subtitleID), ".tsms");
    if (path.empty()) {
        TRANSCODER_LOG(SEVERE, kMethod, "Cannot access file: %s", "TSM_*.tsms");
        return path;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    bool written = fd >= 0;
    for (size_t done = 0; written && done < length;) {
        const ssize_t count = ::write(fd, bytes + done, length - done);
        if (count < 0 && errno == EINTR) continue;
        written = count > 0;
        if (written) done += static_cast<size_t>(count);
    }
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
        TRANSCODER_LOG(SEVERE, kMethod, "File: %s (%d, %d)", path.c_str(), 0, error);
        std::remove(path.c_str());
        return std::string();
    }
    return path;
}

}  // namespace

std::string CTranscoder::EscapeFilterValue(const std::string& value) {
    // Once for the filter's own options, once for the graph around the filter.
    return Escape(Escape(value, "\\': "), "\\'[],; ");
}

std::string CTranscoder::BuildCommandLineFFmpegSubtitle(long long fileID, const CDevicesFormatChoice& choice,
                                                        const CDBDevice& device, std::string& tempFile) {
    tempFile.clear();
    std::unique_ptr<CDBSubtitle> subtitle;
    if (choice.Subtitle.ID > 0) CDB::GetDB(m_bServer)->GetSubtitle(choice.Subtitle.ID, subtitle);
    if (!subtitle || !subtitle->SubtitleData) return std::string();

    // A device without an encoding of its own reads the library's texts in the
    // configured default; the file is then written as UTF-8, which the encoder
    // reads without being told. Tracks the library converted itself are stored
    // as UTF-8 already: only bytes that are no UTF-8 (a track kept in its own
    // code page) are read in the code page, or a Cyrillic track would be burnt
    // in as the code page's reading of its UTF-8 bytes.
    const bool deviceCodePage = device.SubtitlesEncoding > 0;
    const int codePage =
        deviceCodePage ? device.SubtitlesEncoding : CDBConfig::GetDB(m_bServer, false)->GetDefaultCodepage();
    CStringConverter converter;
    std::string text(subtitle->SubtitleData.get(), subtitle->SubtitleDataLength);
    if (codePage != 65001 && !tsm::str::IsValidUtf8(text)) text = converter.ToWide(text.c_str(), codePage);
    if (subtitle->SubtitleType != 64) {
        UpdateSubtitleStyle(text, device);
    } else if (device.SubtitlesScale > 0 && device.SubtitlesScale != 100) {
        UpdateSubtitleFormat(text, device.SubtitlesScale);
    }
    if (text.empty()) return std::string();

    std::string bytes = text;
    if (deviceCodePage && codePage != 65001) {
        int length = 0;
        const char* encoded = converter.ToMultiByte(text, codePage, &length);
        bytes.assign(encoded, length > 0 ? static_cast<size_t>(length - 1) : 0);
    }
    tempFile = WriteTempSubtitle(fileID, subtitle->ID, bytes.data(), bytes.size());
    if (tempFile.empty()) return std::string();

    // The file name is escaped alone; the charset name is ours.
    std::string filter = ", subtitles=f=" + EscapeFilterValue(tempFile);
    if (deviceCodePage)
        filter += ":charenc=" + EscapeFilterValue(CDBFuncsText::GetCodepageName(device.SubtitlesEncoding));
    return filter;
}
