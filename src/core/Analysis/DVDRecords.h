#pragma once
// What the DVD-Video reader finds in a folder's navigation files: the disc, the
// title sets with their VOB files, titles, angles, chapters and cells, and the
// attributes of their video, audio and sub-picture streams.

#include <cstdint>
#include <limits>
#include <list>
#include <string>
#include <vector>

namespace CDVD {

inline constexpr uint32_t kNoRate = std::numeric_limits<uint32_t>::max();

// From the video manager's header.
struct CDiscInfo {
    uint8_t RegionMask = 0;
    uint8_t DiscSide = 0;
    uint16_t Volumes = 0;
    uint16_t VolumeNumber = 0;
    uint16_t TitleSets = 0;
    uint32_t IFOSize = 0;
};

struct t_VOB {
    int64_t Size = 0;
    uint8_t Present = 1;
    uint8_t VOBNumber = 0;
    uint8_t TitleSetNumber = 0;
};

// One record type serves a program chain's cells, the cell-address table and the
// cells of a chapter; each list fills the fields that concern it.
struct CCell {
    int Index = 0;
    uint16_t AddressIndex = 0;
    uint16_t VOBID = 0;
    uint16_t CellID = 0;
    uint8_t Category = 0;
    uint8_t AngleCode = 0;
    uint32_t FirstSector = 0;
    uint32_t LastSector = 0;
    double Duration = 0.0;
    uint32_t Sectors = 0;
    uint32_t AverageRate = 0;
    uint32_t MinimumRate = kNoRate;
    uint32_t MaximumRate = 0;
};

// Sums over cells, kept by chapters and angles.
struct CTotals {
    int Cells = 0;
    double Duration = 0.0;
    uint32_t Sectors = 0;
    uint32_t FirstSector = 0;
    uint32_t LastSector = 0;
    uint32_t ByteRate = 0;
    uint32_t MinimumRate = kNoRate;
    uint32_t MaximumRate = 0;
};

struct CChapter {
    int Index = 0;
    std::vector<CCell> Cells;
    CTotals Totals;
};

struct CAngle {
    int TitleNumber = 0;
    int Index = 0;
    double PlaybackTime = 0.0;
    std::vector<CChapter> Chapters;
    int ChaptersWithCells = 0;
    CTotals Totals;
};

struct CAudioStream {
    uint8_t StreamID = 0;
    uint8_t SubstreamID = 0;
    uint16_t CodingMode = 0;
    std::string Language;
    std::string Description;
    std::string SampleRate;
    std::string ApplicationMode;
    std::string Quantization;
    std::string CodeExtension;
};

struct CAudio {
    // Per audio stream number, the last program chain that enables it.
    uint8_t Control[8] = {};
    std::vector<CAudioStream> Streams;
};

struct CSubPictureStream {
    uint8_t StreamID = 0xBD;
    uint8_t SubstreamID = 0;
    std::string Language;
    std::string CodeExtension;
};

struct CSubPicture {
    // Per sub-picture stream number, the last program chain that enables it (0xFF: none).
    uint8_t Control[32];
    std::vector<CSubPictureStream> Streams;
    CSubPicture() {
        for (uint8_t& control : Control) control = 0xFF;
    }
};

struct CVideo {
    std::string Coding;
    std::string Standard;
    std::string Aspect;
    std::string AutomaticPanScan;
    std::string Captions6;
    std::string Captions7;
    std::string Resolution;
    std::string Letterbox;
    std::string Source;
};

struct CStream {
    uint8_t StreamID = 0;
    uint8_t SubstreamID = 0;
};
// Present in the title set's record; the reader leaves it empty.
struct CStreamProcessing {
    std::vector<CStream> Streams;
};

// One program chain.
struct CUnit {
    int Index = 0;
    int Programs = 0;
    std::vector<uint8_t> ProgramMap;
    double PlaybackTime = 0.0;
    std::vector<CCell> Cells;
    int Angles = 1;
};

struct CUnitManager {
    std::vector<CUnit> Units;
    std::vector<CCell> CellAddresses;
};

struct CTimeMapTable {
    // Seconds per entry; 0 while unknown.
    int TimeUnit = 0;
    // Entry 0 is always 0.
    std::vector<uint32_t> Entries;
};

struct CAddressMap {
    std::vector<uint32_t> Entries;
};

using MessageList = std::list<std::string>;

}  // namespace CDVD
