#include "core/Database/Main/ThumbnailSize.h"

#include "core/Database/Config/DBConfig.h"

std::atomic<int> g_nThumbnailSize{0};

int GetThumbnailSizeLoaded(bool serverFlag) {
    int size = g_nThumbnailSize.load();
    if (size > 0) return size;
    // Every loader writes the same configured value, so a race only reads it twice.
    size = CDBConfig::GetDB(serverFlag, false)->GetThumbnailSize();
    g_nThumbnailSize.store(size);
    return size;
}
