#pragma once
// Thumbnail images kept as blobs in the library's Thumbnails table, and the
// scaling of a picture size into a box.

#include <cstdint>
#include <memory>

struct sqlite3;

class CDBFuncsThumbnails {
public:
    // The image bytes of a thumbnail; false (and logged) when the row is missing or empty.
    static bool GetThumbnailImage(sqlite3* db, long long id, std::unique_ptr<unsigned char[]>& data, unsigned& size);
    // Stores the bytes with their hash; the new id, 0 when the insert failed.
    static long long AddThumbnailImage(sqlite3* db, const unsigned char* data, int size, int origin);
    // 64-bit FNV-1a of the bytes, the hash stored beside a thumbnail.
    static uint64_t HashThumbnail(const unsigned char* data, size_t size);

    // Scales down by width, then by height (a maximum of 0 or less is no limit);
    // each scaling makes both values even. A size that fits is kept as it is.
    static void FitDimensions(int width, int height, int maxWidth, int maxHeight, int& outWidth, int& outHeight);
};
