#pragma once
// What the image helper's source files share. Includes FreeImage's header, which
// defines BOOL, BYTE, TRUE and the like: include it only from ImageHelper*.cpp.

#include <FreeImage.h>

#include <memory>
#include <string>

#include "core/Analysis/ImageBitmap.h"
#include "platform/runtime/Log.h"

namespace tsm::image {

inline tsm::log::Logger* Logger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}

// Installs the message callback once per process (it is process-wide anyway).
void EnsureMessageCallback();

// The format the file's signature shows, else the one its extension suggests.
FREE_IMAGE_FORMAT FormatOfFile(const std::string& path);

// Loads a file or bytes of a known, readable format. Unless only the header is
// wanted, a picture with more than CImageHelper::s_MaxPixels is refused (and
// logged under the method's name) from its header, before its pixels are decoded.
bool LoadFile(FREE_IMAGE_FORMAT format, const std::string& path, int flags, CImageBitmap& image, const char* method);
bool LoadMemory(const unsigned char* data, unsigned length, int flags, CImageBitmap& image, const char* method);

// Fits the image into a size x size box when one of its sides exceeds it; false
// (image untouched) when the rescale failed, with the target size in width and height.
bool FitIntoSquare(CImageBitmap& image, unsigned size, bool onlyWhenWider, int& width, int& height);

// Drops the embedded thumbnail and the metadata that must not reach an output picture.
void StripForOutput(CImageBitmap& image);

// Whether the format can write a standard bitmap of the image's depth.
bool SupportsDepth(const CImageBitmap& image, FREE_IMAGE_FORMAT format);
// Whether the format can write the image as it is (its depth, or its pixel type).
bool CanSave(const CImageBitmap& image, FREE_IMAGE_FORMAT format);

// Copies the memory stream's bytes into a new buffer; false (and nothing handed
// out) when the stream is empty.
bool TakeBytes(FIMEMORY* stream, std::unique_ptr<unsigned char[]>& out, unsigned& outLength);

// Encodes the image into memory; when the format cannot hold the image's depth,
// once more from a 24-bit copy (which replaces the image). `resource` is the id
// of one of the program's own pictures, whose log lines name it, or -1.
bool SaveWithFallback(CImageBitmap& image, FREE_IMAGE_FORMAT format, int flags, std::unique_ptr<unsigned char[]>& out,
                      unsigned& outLength, int resource);

}  // namespace tsm::image

#define IMAGE_LOG(level, method, ...) TSM_LOG(::tsm::image::Logger(), level, "ImageHelper", method, __VA_ARGS__)
