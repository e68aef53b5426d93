/*
 * Reads picture headers into database records and makes encoded thumbnails from picture files or
 * bytes, all through FreeImage. The functions in tsm::image are the steps: find the format, load
 * under the pixel limit, fit, strip, encode. A file thumbnail runs through them in that order on
 * one CImageBitmap, and a step may swap its bitmap for a new one, so a pointer taken from Get()
 * before such a step is stale afterwards. A failed rescale is logged and the unscaled picture goes
 * on; a failed load or encode ends the call with false. The shared state is the two settings in
 * CImageHelper and the message callback.
 */
#include "core/Analysis/ImageHelper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/Analysis/ImageHelperInternal.h"
#include "core/Records/DBFuncsDate.h"
#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/StringUtil.h"

namespace tsm::image {

namespace {

bool IsTooLarge(FIBITMAP* header) {
    // Widened before multiplying: in 32 bits the product of 65536 x 65536 would wrap to 0 and
    // pass. With the default limit 10000 x 10000 is still accepted, 10001 x 10000 is not.
    const unsigned long long pixels =
        static_cast<unsigned long long>(FreeImage_GetWidth(header)) * FreeImage_GetHeight(header);
    return pixels > CImageHelper::s_MaxPixels;
}

// Bridges FreeImage's callback type to the public handler, which takes a plain int so that its
// header needs no FreeImage types.
void MessageCallback(FREE_IMAGE_FORMAT format, const char* message) {
    CImageHelper::FreeImageErrorHandler(static_cast<int>(format), message);
}

}  // namespace

// Called at the start of each method that loads a picture, so messages are logged even if
// InitialiseLibrary has not run. The flag makes repeated and concurrent calls install the callback
// once.
void EnsureMessageCallback() {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_SetOutputMessage(MessageCallback); });
}

// The file's contents win over its name: a PNG saved as .jpg is read as PNG. The extension decides
// only when no signature is recognised, and FIF_UNKNOWN comes back when that fails too.
FREE_IMAGE_FORMAT FormatOfFile(const std::string& path) {
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
    return format;
}

// Loads in two passes where the format allows it: first the header to check the size, then the
// pixels. A refused format or size returns before the image is touched, while a failed load leaves
// it empty, because Reset frees the old bitmap and stores the null.
bool LoadFile(FREE_IMAGE_FORMAT format, const std::string& path, int flags, CImageBitmap& image, const char* method) {
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return false;
    // A caller that asks for the header alone skips the check, so a picture over the limit can
    // still be described.
    if (!(flags & FIF_LOAD_NOPIXELS) && FreeImage_FIFSupportsNoPixels(format)) {
        const CImageBitmap header(FreeImage_Load(format, path.c_str(), FIF_LOAD_NOPIXELS));
        // An unreadable header is no refusal; the load below then decides.
        if (header.IsValid() && IsTooLarge(header.Get())) {
            TSM_LOG(Logger(), tsm::log::SEVERE, "ImageHelper", method, "%s - Picture too large (%u x %u)", path.c_str(),
                    FreeImage_GetWidth(header.Get()), FreeImage_GetHeight(header.Get()));
            return false;
        }
    }
    image.Reset(FreeImage_Load(format, path.c_str(), flags));
    return image.IsValid();
}

// The in-memory counterpart of LoadFile, with the format taken from the bytes alone as there is no
// name to fall back on. FreeImage reads straight from the caller's buffer, which must stay alive
// until the stream is closed at the end of this call.
bool LoadMemory(const unsigned char* data, unsigned length, int flags, CImageBitmap& image, const char* method) {
    if (!data || length == 0) return false;
    FIMEMORY* stream = FreeImage_OpenMemory(const_cast<BYTE*>(data), length);
    if (!stream) return false;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(stream, 0);
    bool loaded = false;
    if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format)) {
        // Refusal is a flag and not a return, so that the stream is closed below in that case too.
        bool refused = false;
        if (FreeImage_FIFSupportsNoPixels(format)) {
            const CImageBitmap header(FreeImage_LoadFromMemory(format, stream, FIF_LOAD_NOPIXELS));
            if (header.IsValid() && IsTooLarge(header.Get())) {
                TSM_LOG(Logger(), tsm::log::SEVERE, "ImageHelper", method, "Picture too large (%u x %u)",
                        FreeImage_GetWidth(header.Get()), FreeImage_GetHeight(header.Get()));
                refused = true;
            }
            // Reading the header moved the stream on, and the next load starts at the current
            // position; without the rewind it would begin in the middle of the data.
            FreeImage_SeekMemory(stream, 0, SEEK_SET);
        }
        if (!refused) {
            image.Reset(FreeImage_LoadFromMemory(format, stream, flags));
            loaded = image.IsValid();
        }
    }
    FreeImage_CloseMemory(stream);
    return loaded;
}

// Shrinks the picture to fit size x size and never enlarges it. With onlyWhenWider a picture no
// wider than the side is left alone however tall it is: 1000x3000 stays as it is for 1024, but
// 2048x4096 is fitted on both sides and becomes 512x1024. On return width and height hold the size
// aimed at, which callers log on failure. False means the rescale failed; the image then still
// holds its unscaled bitmap.
bool FitIntoSquare(CImageBitmap& image, unsigned size, bool onlyWhenWider, int& width, int& height) {
    const int loadedWidth = static_cast<int>(FreeImage_GetWidth(image.Get()));
    const int loadedHeight = static_cast<int>(FreeImage_GetHeight(image.Get()));
    // A JPEG decoded at a reduced scale is fitted as the whole picture would be:
    // the reduction rounds, and the rounded sides would give other sizes.
    int sourceWidth = loadedWidth;
    // For example, a 4096x3023 photo decoded at one eighth arrives as 512x378. Fitted into 256,
    // the full size gives 256x188, but the reduced one would give 189 for the height, raised to
    // 190.
    int sourceHeight = loadedHeight;
    FITAG* tag = nullptr;
    if (FreeImage_GetMetadata(FIMD_COMMENTS, image.Get(), "OriginalJPEGWidth", &tag) && tag) {
        const int original = std::atoi(static_cast<const char*>(FreeImage_GetTagValue(tag)));
        tag = nullptr;
        // The original size replaces the loaded one only when it is larger and both sides are
        // recorded, so width and height come from the same source.
        if (original > loadedWidth && FreeImage_GetMetadata(FIMD_COMMENTS, image.Get(), "OriginalJPEGHeight", &tag) &&
            tag) {
            sourceWidth = original;
            sourceHeight = std::max(1, std::atoi(static_cast<const char*>(FreeImage_GetTagValue(tag))));
        }
    }
    const int side = static_cast<int>(size);
    width = loadedWidth;
    height = loadedHeight;
    if (sourceWidth <= side && (onlyWhenWider || sourceHeight <= side)) return true;
    CImageHelper::FitDimensions(sourceWidth, sourceHeight, side, side, width, height);
    // A reduced decode may already have the wanted size, and then no rescale is needed.
    if (width == loadedWidth && height == loadedHeight) return true;
    FIBITMAP* scaled = FreeImage_Rescale(image.Get(), width, height, FILTER_BILINEAR);
    if (!scaled) return false;
    // The orientation must survive the rescale: it is applied afterwards.
    FreeImage_CloneMetadata(scaled, image.Get());
    image.Reset(scaled);
    return true;
}

// Drops the embedded thumbnail and three metadata models; a null key with a null tag clears a
// whole model. The other models stay, among them FIMD_EXIF_EXIF, where PrepareDepth puts its
// ColorSpace tag before this runs.
void StripForOutput(CImageBitmap& image) {
    FreeImage_SetThumbnail(image.Get(), nullptr);
    for (FREE_IMAGE_MDMODEL model : {FIMD_ANIMATION, FIMD_CUSTOM, FIMD_EXIF_RAW})
        FreeImage_SetMetadata(model, image.Get(), nullptr, nullptr);
}

// Meaningful for FIT_BITMAP images only, so callers test the image type first. A palettised 8-bit
// picture meant for JPEG gives false, which leads them to convert it to 24 bits.
bool SupportsDepth(const CImageBitmap& image, FREE_IMAGE_FORMAT format) {
    const unsigned bpp = FreeImage_GetBPP(image.Get());
    // FreeImage lists 32 bits for JPEG, but writes them only as CMYK, which is never
    // asked for; and 8 bits only as grey levels, not with a palette.
    if (format == FIF_JPEG) return bpp == 24 || (bpp == 8 && FreeImage_GetColorType(image.Get()) == FIC_MINISBLACK);
    return FreeImage_FIFSupportsExportBPP(format, static_cast<int>(bpp));
}

bool CanSave(const CImageBitmap& image, FREE_IMAGE_FORMAT format) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(image.Get());
    if (type == FIT_BITMAP) return FreeImage_FIFSupportsWriting(format) && SupportsDepth(image, format);
    // Other types, such as 16-bit greyscale, are judged by type and not by depth: PNG can take
    // that one as it is, JPEG cannot.
    return FreeImage_FIFSupportsExportType(format, type);
}

// Copies the encoded bytes out of the stream. The acquired buffer belongs to the stream and goes
// away when it is closed, so this must run first. On false, also for an empty stream, out and
// outLength are unchanged.
bool TakeBytes(FIMEMORY* stream, std::unique_ptr<unsigned char[]>& out, unsigned& outLength) {
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(stream, &data, &size) || size == 0) return false;
    auto copy = std::make_unique<unsigned char[]>(size);
    std::memcpy(copy.get(), data, size);
    out = std::move(copy);
    outLength = size;
    return true;
}

// Tries to encode the picture as it is, and a second time only if its depth was the obstacle. A
// 32-bit picture meant for JPEG fails CanSave, is replaced by a 24-bit copy and then saved. When
// the depth was fine and the encoder itself failed, there is nothing to adjust and the result is
// false. A resource of 0 or more is an id for the log texts; a negative one means the caller's own
// picture.
bool SaveWithFallback(CImageBitmap& image, FREE_IMAGE_FORMAT format, int flags, std::unique_ptr<unsigned char[]>& out,
                      unsigned& outLength, int resource) {
    // The program's own pictures log under their id, with texts of their own.
    const char* const method = resource < 0 ? "CImageHelper::SaveImageToMemory" : "CImageHelper::GetFileThumbnail";
    // Captures the image by reference, so the second call checks and saves the converted bitmap.
    const auto save = [&](FIMEMORY* stream) {
        return CanSave(image, format) && FreeImage_SaveToMemory(format, image.Get(), stream, flags);
    };
    FIMEMORY* stream = FreeImage_OpenMemory();
    bool saved = save(stream);
    if (!saved) {
        if (resource < 0)
            TSM_LOG(Logger(), tsm::log::INFO, "ImageHelper", method,
                    "Unable to save thumbnail to memory, trying to adjust it!");
        else
            TSM_LOG(Logger(), tsm::log::INFO, "ImageHelper", method,
                    "%d - Unable to save thumbnail to memory, trying to adjust it!", resource);
        // A failed attempt may have left bytes behind: the next one starts afresh.
        FreeImage_CloseMemory(stream);
        stream = FreeImage_OpenMemory();
        const FREE_IMAGE_TYPE type = FreeImage_GetImageType(image.Get());
        if (type != FIT_BITMAP) {
            if (resource < 0)
                TSM_LOG(Logger(), tsm::log::SEVERE, "ImageHelper", method, "Unknown image type for thumbnail: %d",
                        static_cast<int>(type));
            else
                TSM_LOG(Logger(), tsm::log::SEVERE, "ImageHelper", method, "%d - Unknown image type for thumbnail: %d",
                        resource, static_cast<int>(type));
        } else if (!SupportsDepth(image, format)) {
            if (resource < 0)
                TSM_LOG(Logger(), tsm::log::INFO, "ImageHelper", method,
                        "BPP not supported by format: %d, so converting to 24 bpp", static_cast<int>(format));
            else
                TSM_LOG(Logger(), tsm::log::FINE, "ImageHelper", method,
                        "%d - BPP not supported by PNG, so converting to 24 bpp", resource);
            if (!image.Replace(FreeImage_ConvertTo24Bits(image.Get()))) {
                if (resource < 0)
                    TSM_LOG(Logger(), tsm::log::SEVERE, "ImageHelper", method, "Unable to convert to 24 bpp");
                else
                    TSM_LOG(Logger(), tsm::log::SEVERE, "ImageHelper", method, "%d - Unable to convert to 24 bpp",
                            resource);
            } else if (!(saved = save(stream))) {
                if (resource < 0)
                    TSM_LOG(Logger(), tsm::log::SEVERE, "ImageHelper", method, "Unable to save to memory!");
                else
                    TSM_LOG(Logger(), tsm::log::SEVERE, "ImageHelper", method, "%d - Unable to save to memory!",
                            resource);
            }
        }
    }
    // The bytes are taken only after a successful save, and before the stream that owns them is
    // closed.
    const bool taken = saved && TakeBytes(stream, out, outLength);
    FreeImage_CloseMemory(stream);
    return taken;
}

}  // namespace tsm::image

using namespace tsm::image;

void CImageHelper::InitialiseLibrary() {
    FreeImage_Initialise(FALSE);
    EnsureMessageCallback();
}

void CImageHelper::DeInitialiseLibrary() { FreeImage_DeInitialise(); }

void CImageHelper::FreeImageErrorHandler(int format, const char* message) {
    // A null pointer must not reach the %s below.
    if (!message) message = "";
    // FIF_UNKNOWN has no format name to print.
    if (format == FIF_UNKNOWN)
        IMAGE_LOG(tsm::log::SEVERE, "CImageHelper::FreeImageErrorHandler", "Error: %s", message);
    else
        IMAGE_LOG(tsm::log::SEVERE, "CImageHelper::FreeImageErrorHandler", "Error in format %s: %s",
                  FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format)), message);
}

// Each limit scales both sides, the second working on the result of the first, so the proportions
// hold apart from rounding. 1024x2048 into 256x256 becomes 256x512 and then 128x256. 1024x600 into
// 128x128 gives 128x75, and the odd height is raised to 76.
void CImageHelper::FitDimensions(int width, int height, int maxWidth, int maxHeight, int& outWidth, int& outHeight) {
    outWidth = width;
    outHeight = height;
    const auto scale = [&](float ratio) {
        outWidth = static_cast<int>(static_cast<float>(outWidth) * ratio);
        outHeight = static_cast<int>(static_cast<float>(outHeight) * ratio);
        if (outWidth % 2) ++outWidth;
        if (outHeight % 2) ++outHeight;
    };
    if (maxWidth > 0 && outWidth > maxWidth) scale(static_cast<float>(maxWidth) / static_cast<float>(outWidth));
    if (maxHeight > 0 && outHeight > maxHeight) scale(static_cast<float>(maxHeight) / static_cast<float>(outHeight));
}

// Fills the record from the picture's header. The record must not be null; it is first changed
// when the stream is added, after the last check that can fail, so a false result leaves it as it
// was. Each successful call appends another stream.
bool CImageHelper::GetFileInformation(const std::string& path, CDBItemFile* record, int pixelFormat, bool,
                                      bool readMetadata) {
    static const char* const kMethod = "CImageHelper::GetFileInformation";
    EnsureMessageCallback();
    IMAGE_LOG(tsm::log::INFO, kMethod, "Starting to get image information for: %s", path.c_str());
    const FREE_IMAGE_FORMAT format = FormatOfFile(path);
    if (format == FIF_UNKNOWN) {
        IMAGE_LOG(tsm::log::SEVERE, kMethod, "%s - Unknown image format!", path.c_str());
        return false;
    }
    // With this flag LoadFile also skips its pixel limit, so very large pictures still get a
    // record.
    int flags = FIF_LOAD_NOPIXELS;
    if (format == FIF_JPEG) flags |= JPEG_FAST;
    if (format == FIF_RAW) flags |= RAW_DISPLAY;
    CImageBitmap image;
    if (!LoadFile(format, path, flags, image, kMethod)) {
        IMAGE_LOG(tsm::log::SEVERE, kMethod, "%s - Cannot load original file!", path.c_str());
        return false;
    }
    FIBITMAP* bitmap = image.Get();
    if (FreeImage_GetWidth(bitmap) == 0 || FreeImage_GetHeight(bitmap) == 0) {
        IMAGE_LOG(tsm::log::INFO, kMethod, "%s - Invalid image", path.c_str());
        return false;
    }

    auto stream = std::make_unique<CDBStream>();
    stream->Type = 12;
    stream->Width = static_cast<int>(FreeImage_GetWidth(bitmap));
    stream->Height = static_cast<int>(FreeImage_GetHeight(bitmap));
    stream->BitsPerPixel = static_cast<int>(FreeImage_GetBPP(bitmap));
    if (const BITMAPINFOHEADER* header = FreeImage_GetInfoHeader(bitmap))
        stream->Compression = static_cast<int>(header->biCompression);
    // Subsampling carries FreeImage's colour type number here.
    stream->Subsampling = static_cast<int>(FreeImage_GetColorType(bitmap));
    stream->PixelFormat = pixelFormat;
    // The record owns the stream from here on; the raw pointer stays good because moving the owner
    // does not move the object.
    CDBStream* added = stream.get();
    record->VideoStreams.push_back(std::move(stream));

    if (readMetadata) {
        // Each tag counts only with a value whose first byte is not zero.
        const auto walk = [&](FREE_IMAGE_MDMODEL model, const auto& visit) {
            FITAG* tag = nullptr;
            FIMETADATA* handle = FreeImage_FindFirstMetadata(model, bitmap, &tag);
            // No handle means the model has no tags, and there is nothing to close.
            if (!handle) return;
            do {
                const auto* value = static_cast<const unsigned char*>(FreeImage_GetTagValue(tag));
                const DWORD length = FreeImage_GetTagLength(tag);
                if (value && length > 0 && value[0] != 0 && FreeImage_GetTagKey(tag))
                    visit(std::string(FreeImage_GetTagKey(tag)), value, length);
            } while (FreeImage_FindNextMetadata(handle, &tag));
            FreeImage_FindCloseMetadata(handle);
        };
        const auto text = [](const unsigned char* value, DWORD length) {
            const char* chars = reinterpret_cast<const char*>(value);
            // Stops at the first zero byte or at the tag's length, so text without a terminator is
            // not read past its end.
            return std::string(chars, strnlen(chars, length));
        };
        const auto shortValue = [](const unsigned char* value, DWORD length) -> unsigned {
            unsigned short number = 0;
            // Copied bytewise because the value need not be aligned; a tag shorter than two bytes
            // counts as 0.
            if (length >= sizeof(number)) std::memcpy(&number, value, sizeof(number));
            return number;
        };
        if (format == FIF_JPEG || format == FIF_TIFF || format == FIF_RAW) {
            walk(FIMD_EXIF_MAIN, [&](const std::string& key, const unsigned char* value, DWORD length) {
                if (tsm::str::EqualsNoCase(key, "ARTIST")) {
                    const std::string artist = text(value, length);
                    if (!CDBFuncsFormat::IsMetadataInList(artist, record->Authors)) {
                        auto entry = std::make_unique<CDBMetadata>();
                        entry->Data = artist;
                        record->Authors.push_back(std::move(entry));
                    }
                } else if (tsm::str::EqualsNoCase(key, "DATETIME")) {
                    tsm::OleDateTime date;
                    // Date, year and month change together or, when the text does not parse, not
                    // at all.
                    if (CDBFuncsDate::ParseDateTime(text(value, length), date)) {
                        record->DateCreated = date;
                        record->Year = date.GetYear();
                        record->Month = date.GetMonth();
                    }
                } else if (tsm::str::EqualsNoCase(key, "ORIENTATION")) {
                    added->Rotation = static_cast<short>(shortValue(value, length));
                }
            });
        }
        // The groups differ: PNG is searched for COLORSPACE but not for the tags above, TIFF the
        // other way round. The colour space number is kept in Flags.
        if (format == FIF_JPEG || format == FIF_PNG || format == FIF_RAW) {
            walk(FIMD_EXIF_EXIF, [&](const std::string& key, const unsigned char* value, DWORD length) {
                if (tsm::str::EqualsNoCase(key, "COLORSPACE"))
                    added->Flags = static_cast<int>(shortValue(value, length));
            });
        }
    }

    // The container is FreeImage's format name in lower case, such as "jpeg".
    record->Container = tsm::str::ToLowerAscii(FreeImage_GetFormatFromFIF(format));
    record->Type = 12;
    IMAGE_LOG(tsm::log::INFO, kMethod, "Finished getting image information for: %s", path.c_str());
    return true;
}

// Loads, fits, turns, strips and encodes, in that order. An unknown format needs no check here,
// since LoadFile refuses it.
bool CImageHelper::GetFileThumbnail(const std::string& path, unsigned size, std::unique_ptr<unsigned char[]>& out,
                                    unsigned& outLength, int format, int flags) {
    static const char* const kMethod = "CImageHelper::GetFileThumbnail";
    EnsureMessageCallback();
    IMAGE_LOG(tsm::log::INFO, kMethod, "%s - Trying to create thumbnail", path.c_str());
    const FREE_IMAGE_FORMAT source = FormatOfFile(path);
    int loadFlags = 0;
    if (source == FIF_JPEG) {
        loadFlags = JPEG_FAST;
        // libjpeg decodes straight to a size no smaller than asked for.
        if (s_ReducedJPEGDecode && size > 0 && size < 0x8000) loadFlags |= static_cast<int>(size) << 16;
    }
    // Uses the preview embedded in the raw file when there is one, which saves developing the full
    // picture.
    if (source == FIF_RAW) loadFlags = RAW_PREVIEW | RAW_DISPLAY;
    CImageBitmap image;
    if (!LoadFile(source, path, loadFlags, image, kMethod)) {
        IMAGE_LOG(tsm::log::SEVERE, kMethod, "%s - Cannot load original file!", path.c_str());
        return false;
    }
    if (!FreeImage_HasPixels(image.Get())) {
        IMAGE_LOG(tsm::log::INFO, kMethod, "%s - Invalid image", path.c_str());
        return false;
    }
    // A thumbnail fits the square on both sides, so a tall picture is scaled too.
    int width = 0;
    int height = 0;
    if (!FitIntoSquare(image, size, false, width, height))
        IMAGE_LOG(tsm::log::SEVERE, kMethod, "Unable to rescale image to %dx%d", width, height);
    if (!image.IsValid()) {
        IMAGE_LOG(tsm::log::SEVERE, kMethod, "%s - Invalid thumbnail for the image!", path.c_str());
        return false;
    }
    // Turning after the fit is cheaper, and the square bounds make the order harmless: 256x192
    // turned to 192x256 still fits.
    if (source == FIF_JPEG || source == FIF_TIFF || source == FIF_RAW) ApplyExifRotation(image);
    if (source == FIF_JPEG) flags |= JPEG_OPTIMIZE;
    StripForOutput(image);
    return SaveImageToMemory(image, out, outLength, format, flags);
}

// Works from bytes that stay the caller's and are only read. If the rescale fails, the picture is
// encoded at its own size. Neither turning nor StripForOutput is applied here.
bool CImageHelper::ConvertThumbnail(const unsigned char* data, unsigned length, unsigned size,
                                    std::unique_ptr<unsigned char[]>& out, unsigned& outLength, int format, int flags) {
    static const char* const kMethod = "CImageHelper::ConvertThumbnail";
    EnsureMessageCallback();
    CImageBitmap image;
    if (!LoadMemory(data, length, 0, image, kMethod)) {
        IMAGE_LOG(tsm::log::SEVERE, kMethod, "Unable to load thumbnail!");
        return false;
    }
    int width = 0;
    int height = 0;
    if (!FitIntoSquare(image, size, false, width, height))
        IMAGE_LOG(tsm::log::SEVERE, kMethod, "Unable to make thumbnail for the image!");
    return SaveImageToMemory(image, out, outLength, format, flags);
}

bool CImageHelper::SaveImageToMemory(CImageBitmap& image, std::unique_ptr<unsigned char[]>& out, unsigned& outLength,
                                     int format, int flags) {
    // The -1 selects the log texts without a resource id.
    return SaveWithFallback(image, static_cast<FREE_IMAGE_FORMAT>(format), flags, out, outLength, -1);
}
