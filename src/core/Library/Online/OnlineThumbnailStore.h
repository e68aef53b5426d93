#pragma once
// How an online picture becomes a file's thumbnail: converted to the library's
// thumbnail form (JPEG, fitted into the configured square) or not stored at all,
// stored with origin 0, linked to the file, and the thumbnail it replaces removed
// when nothing else shows it. The three writes are one transaction.

#include <cstdint>

class CDB;

class COnlineThumbnailStore {
public:
    explicit COnlineThumbnailStore(CDB* db) : m_DB(db) {}

    // The origin of the file's thumbnail (1: a picture embedded in the file), -1 when it has none.
    int GetFileThumbnailOrigin(long long fileID);
    // The new thumbnail's id, 0 when the bytes are no picture or the store failed.
    long long StoreFileThumbnail(long long fileID, const unsigned char* data, uint32_t size, unsigned thumbnailSize);

private:
    CDB* m_DB;
};
