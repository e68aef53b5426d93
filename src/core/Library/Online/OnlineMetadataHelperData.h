#pragma once
// One result of an online search: the film's fields as the service gave them and
// the picture bytes. The client that made it owns it.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Records/DBRecords.h"

class COnlineMetadataHelperData {
public:
    int Index = -1;  // position in the search reply (movie-data proxy only)
    std::string Title;
    std::string Date;
    std::unique_ptr<unsigned char[]> ImageData;
    uint32_t ImageSize = 0;
    int Rating = -1;  // 0 to 10; -1 when the service gave none
    std::string Certification;
    std::string Description;
    CDBMetadataList Artists;
    CDBMetadataList AlbumArtists;
    CDBMetadataList Creators;
    CDBMetadataList Genres;
    CDBMetadataList Studios;
    CDBMetadataList Albums;  // no service names an album for a film; kept for the record's six kinds

    bool HasPicture() const { return ImageData && ImageSize > 0; }
    // Appends the name unless the list holds it already (ignoring case) or it is empty.
    static void AddName(CDBMetadataList& list, const std::string& name);
};
