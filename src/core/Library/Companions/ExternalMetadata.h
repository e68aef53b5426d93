#pragma once
// Metadata files other catalogue tools leave beside a media file (catalogue and
// series XML, NFO files, a metadata package, a movie record in JSON, a
// camcorder's property list), read into the file's record before it is merged
// into the library. These files are not trusted: no DTD, a size cap, and nothing
// named inside them is opened.

#include <cstddef>
#include <string>

class CDBItemFile;

class CExternalMetadata {
public:
    // Which reader a file is given to.
    enum Format {
        kCatalogue = 1,
        kMyMovies = 2,
        kSeries = 4,
        kPackage = 5,
        kNfo = 6,
        kMovieNfo = 7,
        kTvShowNfo = 8,
        kPropertyList = 9,
        kMovieXml = 10,
        kMovieJson = 11,
    };
    // Larger metadata files are refused unread.
    static constexpr std::size_t kMaxSize = 8 * 1024 * 1024;

    // Looks for every metadata file of the media file and reads each found, in a
    // fixed order, so the last one read sets a value that several carry.
    static void GetMetadataExternal(const std::string& mediaPath, CDBItemFile* record);
    // Reads one file; failures are logged, never returned.
    static void ParseMetadataExternal(const std::string& path, CDBItemFile* record, int format);
};
