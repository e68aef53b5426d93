#pragma once
// Where the format choice reads a file's external subtitles and the subtitle
// chosen for it per renderer: the library database, or a stand-in for tests and
// benchmarks. Called from any thread; each call uses the caller's own connection.

#include <list>
#include <memory>

#include "core/Records/DBRecords.h"

using CDBSubtitleList = std::list<std::unique_ptr<CDBSubtitle>>;

class CDevicesSubtitleSource {
public:
    virtual ~CDevicesSubtitleSource() = default;
    // The Subtitles row chosen for the file on that renderer (device 0: on every
    // renderer); 0 none, below 0 subtitles switched off.
    virtual long long GetDeviceSubtitle(long long fileID, long long deviceID, bool serverFlag) = 0;
    // Appends the file's external subtitles in row order; returns the list's size.
    virtual int GetSubtitles(long long fileID, CDBSubtitleList& list, bool serverFlag) = 0;
};

// The library database's subtitle tables.
class CDevicesLibrarySubtitles : public CDevicesSubtitleSource {
public:
    long long GetDeviceSubtitle(long long fileID, long long deviceID, bool serverFlag) override;
    int GetSubtitles(long long fileID, CDBSubtitleList& list, bool serverFlag) override;
};
