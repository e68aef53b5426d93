#pragma once
// The edge length in pixels of the thumbnails the library makes, one value for
// the whole process: 0 until a thread loads the configured size (the file
// processing and transcoding threads do when they start; the desktop program's
// options page sets it directly).

#include <atomic>

extern std::atomic<int> g_nThumbnailSize;

// The process's thumbnail size; read from the configuration first when no thread
// has loaded it yet (a folder cover made while the library is first created).
int GetThumbnailSizeLoaded(bool serverFlag);
