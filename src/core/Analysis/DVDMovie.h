#pragma once
// One title set of a DVD-Video folder: its VOB files and, from its IFO file,
// its stream attributes and titles.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Analysis/DVDRecords.h"
#include "core/Analysis/DVDTitle.h"

namespace CDVD {

class CFolderListing;

class CMovie {
public:
    // Problems go to the reader's list.
    explicit CMovie(MessageList* messages) : Messages(messages) {}
    CMovie(const CMovie&) = delete;
    CMovie& operator=(const CMovie&) = delete;

    // Reads title set `number` of the folder: its VOB sizes and its IFO file.
    void Read(const std::string& folder, int number);
    void Read(const CFolderListing& folder, int number);
    uint16_t GetTitleSetNumber() const { return TitleSetNumber; }
    int64_t GetSize() const { return Size; }

    MessageList* Messages;
    int64_t Size = 0;
    uint16_t TitleSetNumber = 0;
    uint32_t IFOSize = 0;
    std::vector<t_VOB> VOBs;
    CVideo Video;
    std::vector<CTitle> Titles;
    CAudio Audio;
    CSubPicture SubPicture;
    CStreamProcessing StreamProcessing;

    // Only while Read runs: what the IFO file gives to build the titles from.
    std::unique_ptr<CTimeMapTable> TimeMap;
    std::unique_ptr<CUnitManager> UnitManager;
    std::unique_ptr<CAddressMap> AddressMap;

private:
    void AnglePass();
    void RatePass();
    void TitlePass();
    // Milliseconds at a sector, interpolated in the time map.
    int64_t TimeAt(uint32_t sector) const;
    // Counts one step of the passes; false once a title set has used up its share.
    bool Step();

    // The tables come from the disc: their counts, taken together, could ask for
    // more work and memory than any real title set needs by far.
    static constexpr int64_t kMaxSteps = int64_t{1} << 20;
    int64_t m_Steps = 0;
};

}  // namespace CDVD
