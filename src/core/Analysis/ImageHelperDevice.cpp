// Pictures in the form a renderer asks for, and the program's own PNG pictures.

#include <cerrno>

#include "core/Analysis/ImageHelper.h"
#include "core/Analysis/ImageHelperInternal.h"
#include "core/Analysis/ImageResources.h"

using namespace tsm::image;

namespace {

// Log names shared by several methods: SaveThumbnailToFile also reports under the first, and both
// resource methods report under the second.
const char* const kDeviceMethod = "CImageHelper::SaveImageToFile";
const char* const kResourceMethod = "CImageHelper::GetFileThumbnail";

bool ConvertTo24Bits(CImageBitmap& image) {
    // Replace ignores a null result, so after a failed conversion the image still holds its
    // earlier bitmap.
    if (image.Replace(FreeImage_ConvertTo24Bits(image.Get()))) return true;
    IMAGE_LOG(tsm::log::SEVERE, kDeviceMethod, "Unable to convert to 24 bpp");
    return false;
}

// Brings the image to a depth the format can write; false when it cannot be written.
bool PrepareDepth(CImageBitmap& image, FREE_IMAGE_FORMAT format, int colorSpaceFlag) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(image.Get());
    // Types other than FIT_BITMAP are not converted or tagged; the format either takes them or the
    // picture is refused.
    if (type != FIT_BITMAP) return FreeImage_FIFSupportsExportType(format, type);
    if (!SupportsDepth(image, format)) {
        IMAGE_LOG(tsm::log::INFO, kDeviceMethod, "BPP not supported by format: %d, so converting to 24 bpp",
                  static_cast<int>(format));
        ConvertTo24Bits(image);
    }
    // SupportsDepth lets 8-bit grey through for JPEG, so the step above does not convert it and
    // the depth is tested again here.
    if (format == FIF_JPEG) {
        // Renderers' JPEG decoders expect colour: greyscale becomes 24 bits too.
        if (FreeImage_GetBPP(image.Get()) != 24) ConvertTo24Bits(image);
        // Any positive flag writes the same EXIF value, 1, which stands for sRGB.
        if (colorSpaceFlag > 0) {
            if (FITAG* tag = FreeImage_CreateTag()) {
                static const char kSRGB[] = "1";
                FreeImage_SetTagKey(tag, "ColorSpace");
                FreeImage_SetTagType(tag, FIDT_ASCII);
                // Count and length are both 2, the digit and its terminating zero. They and the
                // type must be set before the value, because FreeImage checks and copies the value
                // by them.
                FreeImage_SetTagCount(tag, sizeof(kSRGB));
                FreeImage_SetTagLength(tag, sizeof(kSRGB));
                FreeImage_SetTagValue(tag, kSRGB);
                FreeImage_SetMetadata(FIMD_EXIF_EXIF, image.Get(), FreeImage_GetTagKey(tag), tag);
                // SetMetadata stored a copy, so this tag is still ours to free.
                FreeImage_DeleteTag(tag);
            }
        }
    }
    return FreeImage_FIFSupportsWriting(format);
}

// Puts the image in the middle of a canvas of exactly the codec's size. A side
// that is already larger than the canvas keeps its size: a margin is never negative.
void Letterbox(CImageBitmap& image, const CImageDimensions& dimensions) {
    if (!dimensions.Exact) return;
    const int width = static_cast<int>(FreeImage_GetWidth(image.Get()));
    const int height = static_cast<int>(FreeImage_GetHeight(image.Get()));
    // Each margin is half of the free space: a 1440x1080 picture on a 1920x1080 canvas gets 240
    // columns left and right and no rows. The sizes are read from the bitmap, so this has to run
    // after the last rescale.
    const int horizontal = dimensions.Width > width ? (dimensions.Width - width) / 2 : 0;
    const int vertical = dimensions.Height > height ? (dimensions.Height - height) / 2 : 0;
    if (horizontal == 0 && vertical == 0) return;
    RGBQUAD colour{};
    // The colour is split from 0xRRGGBB: 0xFF8000 gives red 0xFF, green 0x80 and blue 0x00.
    colour.rgbBlue = static_cast<BYTE>(dimensions.Background & 0xFF);
    colour.rgbGreen = static_cast<BYTE>((dimensions.Background >> 8) & 0xFF);
    colour.rgbRed = static_cast<BYTE>((dimensions.Background >> 16) & 0xFF);
    // If no canvas can be made, the picture stays and is saved without margins.
    image.Replace(FreeImage_EnlargeCanvas(image.Get(), horizontal, vertical, horizontal, vertical, &colour, 0));
}

bool LoadResource(unsigned short id, CImageBitmap& image) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!CImageResources::Find(id, data, size)) {
        IMAGE_LOG(tsm::log::SEVERE, kResourceMethod, "Failed to find resource %d with error %ld", id,
                  static_cast<long>(ENOENT));
        return false;
    }
    // LoadMemory takes a 32-bit length; a larger size is refused here because the cast would cut
    // it short.
    if (size > 0xFFFFFFFFu || !LoadMemory(data, static_cast<unsigned>(size), 0, image, kResourceMethod)) {
        IMAGE_LOG(tsm::log::SEVERE, kResourceMethod, "Unable to load resource %d", id);
        return false;
    }
    return true;
}

}  // namespace

// Decodes the source in full and brings it to the target's depth, orientation and size before
// writing. A failed rescale is only logged, and the picture is then written at its own size.
bool CImageHelper::SaveImageToFile(const std::string& outputPath, const std::string& sourcePath, unsigned size,
                                   int format, int flags, bool canRotateImages, const CImageDimensions& dimensions,
                                   int colorSpaceFlag) {
    EnsureMessageCallback();
    const FREE_IMAGE_FORMAT source = FormatOfFile(sourcePath);
    if (source == FIF_UNKNOWN) {
        IMAGE_LOG(tsm::log::SEVERE, kDeviceMethod, "%s - Unknown image format!", sourcePath.c_str());
        return false;
    }
    CImageBitmap image;
    // The value 2 is JPEG_ACCURATE for a JPEG and RAW_DISPLAY for a raw file.
    if (!LoadFile(source, sourcePath, (source == FIF_JPEG || source == FIF_RAW) ? 2 : 0, image, kDeviceMethod)) {
        IMAGE_LOG(tsm::log::SEVERE, kDeviceMethod, "%s - Cannot load original file!", sourcePath.c_str());
        return false;
    }
    if (!FreeImage_HasPixels(image.Get())) {
        IMAGE_LOG(tsm::log::INFO, kDeviceMethod, "%s - Invalid image", sourcePath.c_str());
        return false;
    }
    const auto target = static_cast<FREE_IMAGE_FORMAT>(format);
    // Comes first so that a picture the target cannot take costs no turning or scaling.
    if (!PrepareDepth(image, target, colorSpaceFlag)) return false;
    // Unlike in GetFileThumbnail, turning must come before the fit, which looks at the width alone
    // to decide whether to scale. With size 3500 a photo stored as 4000x3000 and turned to
    // 3000x4000 stays whole; unturned it would be shrunk. With canRotateImages the pixels stay as
    // stored.
    if (!canRotateImages) ApplyExifRotation(image);
    StripForOutput(image);
    int width = 0;
    int height = 0;
    if (!FitIntoSquare(image, size, true, width, height))
        IMAGE_LOG(tsm::log::SEVERE, kDeviceMethod, "%s - Unable to rescale image to %dx%d", sourcePath.c_str(), width,
                  height);
    Letterbox(image, dimensions);
    return FreeImage_Save(target, image.Get(), outputPath.c_str(), flags);
}

// Follows SaveImageToFile for bytes in memory, with a minimum-width step added and without turning
// or StripForOutput.
bool CImageHelper::SaveThumbnailToFile(const std::string& outputPath, const unsigned char* data, unsigned length,
                                       unsigned size, int format, int flags, const CImageDimensions& dimensions,
                                       int colorSpaceFlag) {
    EnsureMessageCallback();
    CImageBitmap image;
    if (!LoadMemory(data, length, 0, image, kDeviceMethod)) {
        IMAGE_LOG(tsm::log::SEVERE, kDeviceMethod, "Unable to load thumbnail!");
        return false;
    }
    const auto target = static_cast<FREE_IMAGE_FORMAT>(format);
    // The answer is acted on after the minimum-width step; when it is false, nothing is written.
    const bool writable = PrepareDepth(image, target, colorSpaceFlag);
    int width = 0;
    int height = 0;
    // A picture narrower than the renderer's minimum: fitting only shrinks, so only
    // one that is taller than that width changes (to that height).
    if (dimensions.MinWidth > 0 && static_cast<int>(FreeImage_GetWidth(image.Get())) < dimensions.MinWidth) {
        const int sourceWidth = static_cast<int>(FreeImage_GetWidth(image.Get()));
        const int sourceHeight = static_cast<int>(FreeImage_GetHeight(image.Get()));
        // The minimum serves as the limit for both sides: with a MinWidth of 128, 100x256 becomes
        // 50x128 while 100x90 stays as it is.
        FitDimensions(sourceWidth, sourceHeight, dimensions.MinWidth, dimensions.MinWidth, width, height);
        if ((width != sourceWidth || height != sourceHeight) &&
            !image.Replace(FreeImage_Rescale(image.Get(), width, height, FILTER_BILINEAR)))
            IMAGE_LOG(tsm::log::SEVERE, kDeviceMethod, "Unable to rescale image to %dx%d", width, height);
    }
    if (!writable) return false;
    // Reads the size from the bitmap again, so it builds on the step above.
    if (!FitIntoSquare(image, size, true, width, height))
        IMAGE_LOG(tsm::log::SEVERE, kDeviceMethod, "Unable to rescale image to %dx%d", width, height);
    Letterbox(image, dimensions);
    return FreeImage_Save(target, image.Get(), outputPath.c_str(), flags);
}

// Gives the picture itself, shrunk only when wider than size and left at a depth PNG can hold. A
// failed rescale or conversion keeps the bitmap at hand.
bool CImageHelper::GetResourceImage(unsigned short id, unsigned size, CImageBitmap& image) {
    EnsureMessageCallback();
    if (!LoadResource(id, image)) return false;
    int width = 0;
    int height = 0;
    if (!FitIntoSquare(image, size, true, width, height))
        IMAGE_LOG(tsm::log::SEVERE, kResourceMethod, "Unable to make thumbnail for resource %d", id);
    // The type is tested first because SupportsDepth judges by bit depth, which suits FIT_BITMAP
    // only.
    if (FreeImage_GetImageType(image.Get()) == FIT_BITMAP && !SupportsDepth(image, FIF_PNG))
        image.Replace(FreeImage_ConvertTo24Bits(image.Get()));
    return image.IsValid();
}

bool CImageHelper::GetResourceThumbnailPNG(unsigned short id, unsigned size, std::unique_ptr<unsigned char[]>& out,
                                           unsigned& outLength) {
    EnsureMessageCallback();
    CImageBitmap image;
    if (!LoadResource(id, image)) return false;
    // FreeImage's own thumbnail maker sets the size here, not FitDimensions, so sides are not
    // raised to even numbers. TRUE converts other image types to FIT_BITMAP, the one type
    // SaveWithFallback can bring to 24 bits.
    CImageBitmap thumbnail(FreeImage_MakeThumbnail(image.Get(), static_cast<int>(size), TRUE));
    if (!thumbnail.IsValid()) {
        IMAGE_LOG(tsm::log::SEVERE, kResourceMethod, "Unable to make thumbnail for resource %d", id);
        return false;
    }
    // The id is 0 or more, so the log texts name the resource. The PNG is stored uncompressed,
    // trading size for speed.
    return SaveWithFallback(thumbnail, FIF_PNG, PNG_Z_NO_COMPRESSION, out, outLength, id);
}
