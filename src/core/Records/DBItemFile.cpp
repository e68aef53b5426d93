#include "core/Records/DBItemFile.h"

CDBItemFile::~CDBItemFile() {
    // Streams first, then the metadata lists, each in member order.
    AudioStreams.clear();
    VideoStreams.clear();
    SubtitleStreams.clear();
    Artists.clear();
    AlbumArtists.clear();
    Authors.clear();
    Genres.clear();
    Studios.clear();
}
