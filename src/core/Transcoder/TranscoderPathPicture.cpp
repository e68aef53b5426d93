// Converted pictures and thumbnails: made at once in the calling thread with the
// image helper of its library connection.

#include <memory>

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Device.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormat.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "core/Transcoder/TranscoderLog.h"
#include "platform/runtime/StringUtil.h"

namespace {

// FreeImage's save flags.
constexpr int kJPEGQualitySuperb = 0x80;
constexpr int kJPEGSubsampling411 = 0x1000;
constexpr int kJPEGSubsampling420 = 0x4000;
constexpr int kJPEGSubsampling422 = 0x8000;
constexpr int kJPEGSubsampling444 = 0x10000;
constexpr int kJPEGOptimize = 0x20000;

// FFmpeg's pixel formats that pick the JPEG subsampling.
constexpr int kPixelYUV411 = 7;
// 4:2:2 needs no constant in this group, because GetImageFormat falls back to it for each value
// not listed.
constexpr int kPixelYUVJ420 = 12;
constexpr int kPixelYUVJ444 = 14;

}  // namespace

// Returns the image helper's format code and sets the matching save flags, or returns -1 for a
// codec other than JPEG or PNG. In that case flags stays as the caller left it, so the caller sets
// it beforehand and checks the code before saving.
int CTranscoder::GetImageFormat(const CDevicesFormatChoice& choice, int& flags) {
    const std::string& codec = choice.Image.Codec;
    if (tsm::str::EqualsNoCase(codec, "jpeg") || tsm::str::EqualsNoCase(codec, "jpg")) {
        const int pixels = choice.Image.PixelFormat;
        // Pixel format 12 selects 0x4000, which makes the flags 0x80 | 0x20000 | 0x4000 = 0x24080.
        // An unlisted value such as 13 selects 0x8000 and gives 0x28080.
        const int subsampling = pixels == kPixelYUVJ420   ? kJPEGSubsampling420
                                : pixels == kPixelYUVJ444 ? kJPEGSubsampling444
                                : pixels == kPixelYUV411  ? kJPEGSubsampling411
                                                          : kJPEGSubsampling422;
        flags = kJPEGQualitySuperb | kJPEGOptimize | subsampling;
        return CImageHelper::kFormatJPEG;
    }
    if (tsm::str::EqualsNoCase(codec, "png")) {
        flags = CImageHelper::kPNGNoCompression;
        return CImageHelper::kFormatPNG;
    }
    return -1;
}

// The settings come in by value, so whatever the format search changes in them stays in this copy
// and does not reach the caller.
std::string CTranscoder::GetPathImage(CDBItemFile& file, const std::string& path, const CDBDevice& device,
                                      CDevices& devices, CDBForcedFile settings) {
    return GetPathPicture(false, file, path, device, devices, settings);
}

std::string CTranscoder::GetPathThumbnail(CDBItemFile& file, const std::string& path, const CDBDevice& device,
                                          CDevices& devices, CDBForcedFile settings) {
    return GetPathPicture(true, file, path, device, devices, settings);
}

// Does the work for both pictures and thumbnails. The path is returned only after the helper
// reports a successful save; an empty string stands for every kind of failure.
std::string CTranscoder::GetPathPicture(bool thumbnail, CDBItemFile& file, const std::string& path,
                                        const CDBDevice& device, CDevices& devices, CDBForcedFile& settings) {
    const char* const function = thumbnail ? "CTranscoder::GetPathThumbnail" : "CTranscoder::GetPathImage";
    CDB* db = CDB::GetDB(m_bServer);
    if (!db) return {};
    std::unique_ptr<unsigned char[]> thumbnailData;
    unsigned thumbnailSize = 0;
    // The thumbnail's bytes are read before a format is looked for, so an item without them ends
    // here. For a picture the first operand is false and the database is not asked.
    if (thumbnail && !db->GetThumbnailImage(file.ThumbnailID, thumbnailData, thumbnailSize)) {
        TRANSCODER_LOG(SEVERE, function, "Failed to load thumbnail for item: %lld", file.ID);
        return {};
    }
    CDevicesFormatChoice choice;
    // The search returns the format and also fills choice, from which the codec, size and
    // background below are taken.
    CDevicesFormat* format = devices.FindTranscodingFormatImage(device, file, choice, thumbnail, settings, false);
    if (!format) {
        TRANSCODER_LOG(SEVERE, function, "Format not found in the device definition!");
        return {};
    }
    int flags = 0;
    const int code = GetImageFormat(choice, flags);
    // A width of zero or less becomes 0, since converting -1 directly would give a huge unsigned
    // number. The dimensions below still carry the width unchanged.
    const unsigned size = choice.Image.Width > 0 ? static_cast<unsigned>(choice.Image.Width) : 0;
    const CImageDimensions dimensions{choice.Image.Width, choice.Image.Height, choice.Image.MinWidth,
                                      choice.Image.Exact, choice.Image.Background};
    CImageHelper* images = db->GetImageHelper();
    bool saved = false;
    // A codec without a format code (-1) or a missing helper skips the save and ends in the same
    // error line as a failed write.
    if (images && code >= 0) {
        if (thumbnail) {
            // A thumbnail is made from the bytes loaded above, a picture from the item's own file.
            // The buffer belongs to this method and is released when it returns.
            saved = images->SaveThumbnailToFile(path, thumbnailData.get(), thumbnailSize, size, code, flags, dimensions,
                                                format->flags);
        } else {
            // A device may have no definition; it then counts as one that can rotate images.
            const CDevice* definition = device.GetDefinition();
            saved = images->SaveImageToFile(path, file.Path, size, code, flags,
                                            definition ? definition->canrotateimages : true, dimensions, format->flags);
        }
    }
    if (saved) return path;
    TRANSCODER_LOG(SEVERE, function,
                   thumbnail ? "Failed to save thumbnail to disk for item: %lld: %s"
                             : "Failed to save image to disk for item: %lld: %s",
                   file.ID, path.c_str());
    return {};
}
