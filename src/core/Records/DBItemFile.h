#pragma once
// One Files row with what hangs off it: its streams by kind and its metadata
// values by kind.

#include <list>
#include <memory>
#include <string>

#include "core/Records/DBItem.h"
#include "core/Records/DBRecords.h"
#include "platform/runtime/OleDateTime.h"

class CDBItemFile : public CDBItem {
public:
    CDBItemFile() = default;
    ~CDBItemFile() override;

    std::string FileName;
    long long ContainerID = 0;
    std::string Container;
    long long ExtensionID = 0;
    std::string Extension;
    long long AlbumID = 0;
    std::string Album;
    long long FileSize = 0;
    long long Duration = 0;
    int Bitrate = 0;
    tsm::OleDateTime DateAdded;
    tsm::OleDateTime DateCreated;
    tsm::OleDateTime DateModified;
    int PlayCount = 0;
    tsm::OleDateTime DateLastPlayed;
    int Rating = 0;
    int Year = 0;
    int Month = 0;
    int TrackOrder = 0;
    CDBStreamList AudioStreams;     // stream type 10
    CDBStreamList VideoStreams;     // stream types 11 and 12, in row order
    CDBStreamList SubtitleStreams;  // stream type 14
    CDBMetadataList Artists;        // metadata type 4
    CDBMetadataList AlbumArtists;   // metadata type 5
    CDBMetadataList Authors;        // metadata type 15
    CDBMetadataList Genres;         // metadata type 3
    CDBMetadataList Studios;        // metadata type 16
    int Subtype = 0;
    int Advanced = 0;
};

using CDBItemFileList = std::list<std::unique_ptr<CDBItemFile>>;
