#pragma once
// A file's thumbnail in the library: the Thumbnails row and the file's link to it.

class CDB;

namespace tsm::library {

// The new thumbnail's id, 0 when it could not be stored.
long long StoreThumbnail(CDB* db, const unsigned char* data, unsigned length, int origin);
void SetFileThumbnail(CDB* db, long long fileID, long long thumbnailID);
void DeleteThumbnail(CDB* db, long long thumbnailID);

}  // namespace tsm::library
