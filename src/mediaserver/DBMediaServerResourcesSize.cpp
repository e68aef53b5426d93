// How large a resource is announced: a transcoded copy by its length or, for raw
// PCM not written yet, by its duration; external files by their own length or
// that of the metadata document made in their place.

#include <climits>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/DevicesFormat.h"
#include "core/Records/DBItemFile.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "platform/runtime/StringUtil.h"

namespace {

// The length of the stored external file of that type, 0 when there is none.
long long StoredExternalLength(long long fileID, int type) {
    std::string path;
    CDB::GetDB(true)->GetExternalFile(fileID, type, path);
    bool exists = false;
    return path.empty() ? 0 : CDBFuncs::GetFileSize(path, exists);
}

}  // namespace

int CDBMediaServerDelegate::GetPcmBitsPerSample(const std::string& container) {
    static const std::pair<const char*, int> kPcm[] = {{"s16be", 16}, {"s16le", 16}, {"s24be", 24},
                                                       {"s24le", 24}, {"s32be", 32}, {"s32le", 32}};
    for (const auto& [name, bits] : kPcm)
        if (tsm::str::EqualsNoCase(container, name)) return bits;
    return 0;
}

long long CDBMediaServerDelegate::EstimatePcmSize(long long duration, int bitsPerSample, int sampleRate, int channels) {
    const __int128 size = static_cast<__int128>(duration / 1000000) * bitsPerSample * sampleRate * channels / 8;
    if (size > LLONG_MAX) return LLONG_MAX;
    if (size < LLONG_MIN) return LLONG_MIN;
    return static_cast<long long>(size);
}

int CDBMediaServerDelegate::GetExternalFileType(int subtitleKind) {
    switch (subtitleKind) {
        case 9:
            return 1;
        case 10:
            return 2;
        case 11:
            return 4;
        case 21:
            return 64;
        case 22:
            return 256;
        case 23:
            return 512;
        default:
            return 0;
    }
}

long long CDBMediaServerDelegate::GetFileSize(const CDBItemFile& file, const std::string& path, int kind, int subtype,
                                              const CDevicesFormat* format, bool& outputExists, long long transcodingID,
                                              bool& estimated) {
    estimated = false;
    switch (kind) {
        case 13:
        case 40:
        case 41:
        case 42: {
            const long long size = CDBFuncs::GetFileSize(path, outputExists);
            if (size != 0 && transcodingID < 1) return size;
            // PCM still being written (or not at all) is as long as its duration says.
            if (!format || !(kind == 40 || file.Type == 10 || file.Type == 40)) return size;
            int sampleRate = 44100;
            int channels = 2;
            if (!format->AudioCodecs.empty()) {
                const CDevicesCodecAudio& codec = *format->AudioCodecs.front();
                if (!codec.Samplerate.empty()) sampleRate = codec.Samplerate.front();
                if (!codec.Channels.empty()) channels = codec.Channels.front();
            }
            const int bits = GetPcmBitsPerSample(format->format);
            if (sampleRate < 1 || channels < 1 || bits == 0) return size;
            estimated = true;
            return EstimatePcmSize(file.Duration, bits, sampleRate, channels);
        }
        case 14: {
            const int type = GetExternalFileType(subtype);
            return type ? StoredExternalLength(file.ID, type) : 0;
        }
        case 15: {
            const long long size = StoredExternalLength(file.ID, 16);
            return size != 0 ? size : static_cast<long long>(BuildMetadataDocument(file.Duration).size());
        }
        default:
            return file.FileSize;
    }
}
