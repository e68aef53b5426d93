#pragma once
// Plain row records of the library tables: one member per column in table order,
// except where a record says otherwise. Lists of records own their elements.

#include <list>
#include <memory>
#include <string>

// One FileStreams row.
struct CDBStream {
    long long ID = 0;
    long long FileID = 0;
    int Type = 0;  // 10 audio, 11 video, 12 image, 14 subtitle
    std::string Codec;
    int CodecID = 0;
    int Width = 0;
    int Height = 0;
    int Bitrate = 0;
    int Level = -99;
    int Profile = -99;
    int Framerate = 0;
    int AspectRatioNum = 0;
    int AspectRatioDen = 0;
    int Flags = 0;
    int Flags2 = 0;
    int Channels = 0;
    int Samplerate = 0;
    int SampleFormat = -1;
    int BitsPerPixel = 0;
    int Subsampling = 0;
    int Compression = 0;
    int Rotation = 0;
    int PixelFormat = -1;
    int StreamIndex = -1;
    std::string StreamLanguage;
    int FourCCTag = 0;
    int StreamDisposition = 0;
    std::string Description;
};

// One Metadata row. The text comes before the type, unlike the table.
struct CDBMetadata {
    long long ID = 0;
    std::string Data;
    int DataType = 0;
};

// One Subtitles row with the subtitle text. The buffer holds one zero byte more
// than SubtitleDataLength, so the text can be read as a C string.
struct CDBSubtitle {
    long long ID = 0;
    long long FileID = 0;
    int SubtitleType = 0;
    std::string SubtitleLanguage;
    std::string SubtitleFile;
    std::unique_ptr<char[]> SubtitleData;
    int SubtitleDataLength = 0;
};

// One ExternalFilesToFiles row of a known file (the file id is not carried).
struct CDBExternalFile {
    int ExternalType = 0;
    std::string ExternalPath;
};

// One FilesToFolders row.
struct CDBFileToFolder {
    long long FileID = 0;
    long long FolderID = 0;
};

using CDBStreamList = std::list<std::unique_ptr<CDBStream>>;
using CDBMetadataList = std::list<std::unique_ptr<CDBMetadata>>;
