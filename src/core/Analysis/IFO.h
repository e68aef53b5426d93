#pragma once
// Reads one DVD-Video navigation file (VIDEO_TS.IFO or a title set's
// VTS_nn_0.IFO) into a title set's record. The file comes from outside: every
// count and offset is checked against the table it lies in, and a problem
// becomes a text in the reader's message list, never a stop.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Analysis/DVDRecords.h"

namespace CDVD {

class CMovie;

class CIFO {
public:
    enum Kind { kUnknown = 0, kVideoManager = 1, kTitleSet = 2 };
    enum Slot {
        kMAT,
        kPTT_SRPT,
        kPGCI,
        kMenuPGCI,
        kTMAPTI,
        kMenuCellAddr,
        kMenuVOBUAddrMap,
        kTitleCellAddr,
        kTitleVOBUAddrMap,
        kUnnamed,
        kSlotCount
    };

    CIFO(MessageList* messages) : m_Messages(messages) {}
    ~CIFO();
    CIFO(const CIFO&) = delete;
    CIFO& operator=(const CIFO&) = delete;

    // Reads and decodes the file into the movie.
    void Read(const std::string& path, CMovie* movie);
    // Loads one table by its sector; 0 when loaded.
    int ReadTable(uint32_t sector, int slot);
    void AddMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

    Kind GetKind() const { return m_Kind; }
    // The disc's data when the file is a video manager with a header.
    bool GetDiscInfo(CDiscInfo& info) const;

private:
    // A loaded table; bytes past its end read as 0.
    struct Table {
        std::vector<uint8_t> data;
        uint8_t U8(size_t offset) const { return offset < data.size() ? data[offset] : 0; }
        uint16_t U16(size_t offset) const { return static_cast<uint16_t>(U8(offset) << 8 | U8(offset + 1)); }
        uint32_t U32(size_t offset) const { return static_cast<uint32_t>(U16(offset)) << 16 | U16(offset + 2); }
        bool Has(size_t offset, size_t length) const { return offset <= data.size() && length <= data.size() - offset; }
    };

    bool LoadHeader();
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t length);
    // The end address a table gives, cut to what was loaded ("Length error" when cut).
    size_t TableEnd(int slot, size_t endAddressOffset);

    void DecodeVideo(size_t offset);
    void DecodeAudio();
    void DecodeSubPictures();
    void DecodeTimeMap();
    void DecodeProgramChains();
    void DecodeProgramChain(const Table& table, size_t start, CUnit& unit);
    void DecodeCellAddresses();
    void DecodeAddressMap();
    void LengthError(int slot);

    MessageList* m_Messages;
    CMovie* m_Movie = nullptr;
    int m_File = -1;
    uint64_t m_FileSize = 0;
    std::string m_Name;
    Kind m_Kind = kUnknown;
    Table m_Tables[kSlotCount];
    bool m_Loaded[kSlotCount] = {};
    bool m_LengthErrorAdded[kSlotCount] = {};
};

// The language text of a two-letter code as it stands in the IFO files.
std::string GetLanguageName(uint8_t first, uint8_t second);
// A BCD playback time (hours, minutes, seconds, frames with the rate) in seconds.
double BCDTimeToSeconds(const uint8_t time[4]);

}  // namespace CDVD
