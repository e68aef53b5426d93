#pragma once
// Picture information, thumbnails and device-sized pictures through FreeImage,
// for one connection's thread. The helper holds no state; FreeImage itself is
// made ready once per process by InitialiseLibrary.
//
// Byte buffers handed out belong to the caller. A thumbnail is never handed out
// empty: an operation that could not encode the picture says so with false.

#include <memory>
#include <string>

#include "core/Analysis/ImageBitmap.h"

class CDBItemFile;

// What a renderer's image codec asks of a picture (its Dimensions element): the
// size limits, the minimum width, whether the picture goes on a canvas of exactly
// Width x Height, and that canvas's colour as 0xRRGGBB.
struct CImageDimensions {
    int Width = 0;
    int Height = 0;
    int MinWidth = 0;
    bool Exact = false;
    unsigned Background = 0;
};

class CImageHelper {
public:
    // FreeImage's format numbers and save flags the callers pass.
    static constexpr int kFormatJPEG = 2;
    static constexpr int kFormatPNG = 13;
    static constexpr int kThumbnailJPEGFlags = 0x48080;  // baseline, 4:2:2, superb quality
    static constexpr int kPNGNoCompression = 0x100;

    CImageHelper() = default;
    ~CImageHelper() = default;
    CImageHelper(const CImageHelper&) = delete;
    CImageHelper& operator=(const CImageHelper&) = delete;

    // Once at program start and stop, around every other use.
    static void InitialiseLibrary();
    static void DeInitialiseLibrary();

    // Header and EXIF data (when readMetadata) into the record: one image stream,
    // the container name and Type 12. Loads no pixels.
    bool GetFileInformation(const std::string& path, CDBItemFile* record, int pixelFormat, bool serverFlag,
                            bool readMetadata);
    // A thumbnail of a picture file fitted into size x size, turned upright.
    bool GetFileThumbnail(const std::string& path, unsigned size, std::unique_ptr<unsigned char[]>& out,
                          unsigned& outLength, int format, int flags);
    // The same for picture bytes (covers, downloaded pictures), without turning.
    bool ConvertThumbnail(const unsigned char* data, unsigned length, unsigned size,
                          std::unique_ptr<unsigned char[]>& out, unsigned& outLength, int format, int flags);
    // Encodes the image, falling back to 24 bits per pixel when the format cannot
    // hold its depth; `image` may be replaced by that copy.
    bool SaveImageToMemory(CImageBitmap& image, std::unique_ptr<unsigned char[]>& out, unsigned& outLength, int format,
                           int flags);

    // The EXIF orientation as stored (1 to 8), 0 when there is none.
    int GetExifRotation(const CImageBitmap& image);
    // Turns or mirrors the image upright and records orientation 1.
    void ApplyExifRotation(CImageBitmap& image);

    // A library picture in the form a renderer asks for, written to outputPath.
    bool SaveImageToFile(const std::string& outputPath, const std::string& sourcePath, unsigned size, int format,
                         int flags, bool canRotateImages, const CImageDimensions& dimensions, int colorSpaceFlag);
    // The same for stored thumbnail bytes.
    bool SaveThumbnailToFile(const std::string& outputPath, const unsigned char* data, unsigned length, unsigned size,
                             int format, int flags, const CImageDimensions& dimensions, int colorSpaceFlag);

    // The program's own PNG pictures (see CImageResources), as a PNG thumbnail or an image.
    static bool GetResourceThumbnailPNG(unsigned short id, unsigned size, std::unique_ptr<unsigned char[]>& out,
                                        unsigned& outLength);
    static bool GetResourceImage(unsigned short id, unsigned size, CImageBitmap& image);

    // FreeImage's message callback: logs what the library reports.
    static void FreeImageErrorHandler(int format, const char* message);

    // Size of the box a width x height picture is fitted into, scaling down by width
    // first and then by height (an odd result is raised by one); a limit of 0 or
    // less is no limit.
    static void FitDimensions(int width, int height, int maxWidth, int maxHeight, int& outWidth, int& outHeight);

    // Pictures with more pixels than this are refused before their pixels are
    // decoded: their header alone can make FreeImage allocate gigabytes.
    static inline unsigned long long s_MaxPixels = 100000000ULL;
    // JPEG thumbnails are decoded at a reduced size (at least the thumbnail's)
    // instead of in full; the thumbnail keeps its dimensions.
    static inline bool s_ReducedJPEGDecode = true;
};
